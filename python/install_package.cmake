# Installs the Python package q7est at `cmake --install`, when its module was
# built: the module and the package's sources, in the directory Debian's
# python3 imports from under the prefix (lib/python3/dist-packages, but
# lib/python3.X/dist-packages under /usr/local), or Q7EST_PYTHON_INSTALL_DIR.
# The prefix is known for certain only now (cmake --install --prefix). A
# build of the program alone (--target q7est) installs nothing of the
# package: an empty q7est directory would import as an empty namespace
# package. Its variables come from python/CMakeLists.txt.

# The modules are built together (python/CMakeLists.txt): the first tells.
list(GET Q7EST_PACKAGE_MODULES 0 Q7EST_PACKAGE_MODULE)
if(NOT EXISTS "${Q7EST_PACKAGE_MODULE}")
  message(STATUS "Not installing the Python package q7est: not built "
                 "(cmake --build ${Q7EST_BUILD_DIR} --target q7est_python builds it for ${Q7EST_PYTHON})")
  return()
endif()

if(Q7EST_PYTHON_INSTALL_DIR)
  set(Q7EST_PACKAGE_PARENT "${Q7EST_PYTHON_INSTALL_DIR}")
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/usr/local/*$")
  set(Q7EST_PACKAGE_PARENT "lib/python${Q7EST_PYTHON_VERSION}/dist-packages")
else()
  set(Q7EST_PACKAGE_PARENT "lib/python3/dist-packages")
endif()
if(NOT IS_ABSOLUTE "${Q7EST_PACKAGE_PARENT}")
  set(Q7EST_PACKAGE_PARENT "${CMAKE_INSTALL_PREFIX}/${Q7EST_PACKAGE_PARENT}")
endif()

file(INSTALL DESTINATION "${Q7EST_PACKAGE_PARENT}/q7est" TYPE MODULE FILES ${Q7EST_PACKAGE_MODULES})
file(INSTALL DESTINATION "${Q7EST_PACKAGE_PARENT}/q7est" TYPE FILE FILES ${Q7EST_PACKAGE_FILES})
# --strip leaves the module's debug information behind, as the program's.
if(CMAKE_INSTALL_DO_STRIP AND Q7EST_STRIP)
  foreach(Q7EST_MODULE IN LISTS Q7EST_PACKAGE_MODULES)
    get_filename_component(Q7EST_MODULE_NAME "${Q7EST_MODULE}" NAME)
    execute_process(COMMAND "${Q7EST_STRIP}" "$ENV{DESTDIR}${Q7EST_PACKAGE_PARENT}/q7est/${Q7EST_MODULE_NAME}"
                    RESULT_VARIABLE Q7EST_STRIPPED)
    if(NOT Q7EST_STRIPPED EQUAL 0)
      message(FATAL_ERROR "cannot strip the Python module ${Q7EST_MODULE_NAME}")
    endif()
  endforeach()
endif()
