# The Debian package: `cmake --build build --target package` makes
# q7est_VERSION_amd64.deb in the build folder.
#
# CPack's DEB generator, not a debian/ folder for dpkg-buildpackage: the
# package is then what `cmake --install` installs from this very build (the
# programs, the manual page, the Python package by python/install_package.cmake,
# stripped), with no second description of the build to keep in step, and
# its Depends come from dpkg-shlibdeps on the files themselves. What Debian
# asks for beyond the install (the compressed manual page and changelog, the
# copyright file, the examples, the systemd unit) is laid out by layout.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME q7est)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(Q7EST_DEBIAN_MAINTAINER "The q7est developers <maintainers@users.noreply.c-seed-4656601d.example>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${Q7EST_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "low-flow estimates for ungaged stream sites in Carrowmey")
# The extended description, under the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "q7est estimates the 7-day 2-year and 7-day 10-year low flows of stream
sites, with their 90 percent prediction intervals, from the regional
regression equations of Carrowmey's three hydrologic regions: in a console
dialogue, in batch over CSV or JSON Lines files, as a local web page and
JSON service (with a systemd unit, disabled until enabled), for gauged
sites from their daily records, and for the basin above a point of an
elevation model. It includes the Python package q7est.")

# The libraries the programs and the Python modules link, by dpkg-shlibdeps;
# the interpreter the modules were built for (their ABI names one minor
# version), and the Python packages the package imports.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(Q7EST_DEBIAN_DEPENDS)
if(TARGET q7est_python)
  string(REGEX REPLACE "^([0-9]+)[.]([0-9]+)$" "\\1;\\2" Q7EST_PYTHON_PARTS ${Q7EST_PYTHON_VERSION})
  list(GET Q7EST_PYTHON_PARTS 0 Q7EST_PYTHON_MAJOR)
  list(GET Q7EST_PYTHON_PARTS 1 Q7EST_PYTHON_MINOR)
  math(EXPR Q7EST_PYTHON_NEXT_MINOR "${Q7EST_PYTHON_MINOR} + 1")
  list(APPEND Q7EST_DEBIAN_DEPENDS
       "python3 (>= ${Q7EST_PYTHON_VERSION}~)"
       "python3 (<< ${Q7EST_PYTHON_MAJOR}.${Q7EST_PYTHON_NEXT_MINOR})"
       python3-numpy python3-pandas python3-matplotlib python3-gdal)
endif()
list(JOIN Q7EST_DEBIAN_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# layout.cmake's inputs, read when CPack runs it.
set(CPACK_Q7EST_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_Q7EST_BASIN ${Q7EST_BASIN})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian/layout.cmake)
include(CPack)

# The package's files and Depends against what the tree installs and what
# those files link and import (tests/package/deb_contents_test.py); not in
# the sanitizers' builds, whose programs are not for a package.
if(Q7EST_TESTS AND NOT Q7EST_SANITIZE AND NOT Q7EST_TSAN)
  add_test(NAME debian_package
           COMMAND ${Q7EST_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/package/deb_contents_test.py
                   ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
