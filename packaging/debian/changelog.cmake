# CHANGELOG.md as the Debian changelog of a native package: an entry for
# each "## " section, newest first, its items as "  * " lines. The section
# "Unreleased" is what this build holds beyond the last release: it is the
# entry of the version packaged, with Debian's distribution UNRELEASED.
# Every entry is dated with the manual page's date (its .TH line), the one
# date the tree keeps.
#   ## Unreleased / - New command ...   ->   q7est (1.0.0) UNRELEASED; urgency=medium
#                                              * New command ...
function(write_changelog changelog version manual out)
  file(STRINGS "${manual}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"([0-9]+-[0-9]+-[0-9]+)\"")
    message(FATAL_ERROR "${manual} has no date in its .TH line")
  endif()
  execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 12:00:00" OUTPUT_VARIABLE date
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(trailer " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  file(STRINGS "${changelog}" lines)
  set(text "")
  set(open OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## (.*)$")
      if(open)
        string(APPEND text "\n${trailer}\n")
      endif()
      set(entry_version "${CMAKE_MATCH_1}")
      set(distribution unstable)
      if(entry_version STREQUAL "Unreleased")
        set(entry_version "${version}")
        set(distribution UNRELEASED)
      endif()
      string(APPEND text "q7est (${entry_version}) ${distribution}; urgency=medium\n\n")
      set(open ON)
    elseif(open AND line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(open AND line MATCHES "^  +(.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    elseif(open AND NOT line STREQUAL "")
      string(APPEND text "  * ${line}\n")
    endif()
  endforeach()
  if(NOT open)
    message(FATAL_ERROR "${changelog} has no section \"## VERSION\"")
  endif()
  string(APPEND text "\n${trailer}")
  file(WRITE "${out}" "${text}")
endfunction()
