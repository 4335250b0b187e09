# Run by CPack (package.cmake) on the files `cmake --install` put in its
# staging folder, before it makes the .deb: what Debian asks of a package
# beyond them. The manual page compressed (with a link for q7est-basin,
# which it describes too); the copyright file, machine-readable, from
# LICENSE; CHANGELOG.md as the Debian changelog of a native package,
# compressed; the examples; the systemd unit, in /lib as Debian 12 keeps
# units; the lintian overrides, each with its reason. gzip -n keeps no name
# or time, so that the same tree gives the same files.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(source "${CPACK_Q7EST_SOURCE_DIR}")
set(doc "${root}/usr/share/doc/q7est")
set(man "${root}/usr/share/man/man1")

function(gzip_file path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${path}")
  endif()
endfunction()

gzip_file("${man}/q7est.1")
if(CPACK_Q7EST_BASIN)
  file(CREATE_LINK q7est.1.gz "${man}/q7est-basin.1.gz" SYMBOLIC)
endif()

file(MAKE_DIRECTORY "${doc}")
include("${source}/packaging/debian/copyright.cmake")
write_copyright("${source}/LICENSE" "${doc}/copyright")
include("${source}/packaging/debian/changelog.cmake")
write_changelog("${source}/CHANGELOG.md" "${CPACK_PACKAGE_VERSION}" "${source}/man/q7est.1" "${doc}/changelog")
gzip_file("${doc}/changelog")

file(GLOB examples "${source}/examples/*")
file(COPY ${examples} DESTINATION "${doc}/examples" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(COPY "${source}/packaging/debian/q7est.service" DESTINATION "${root}/lib/systemd/system"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(MAKE_DIRECTORY "${root}/usr/share/lintian/overrides")
file(COPY_FILE "${source}/packaging/debian/lintian-overrides" "${root}/usr/share/lintian/overrides/q7est")
