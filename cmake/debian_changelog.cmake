# Writes the Debian form of CHANGELOG.md, one entry per version, for the
# package's /usr/share/doc/tuplegen/changelog.gz.
# Run as: cmake -DCHANGELOG=... -DOUTPUT=... -DMAINTAINER=... -P debian_changelog.cmake

# "Fri, 18 Dec 2026 00:00:00 +0000" for 2026-12-18.
function(rfc2822_date date out)
  execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${stamp}" PARENT_SCOPE)
endfunction()

file(STRINGS "${CHANGELOG}" lines)
set(text "")
set(version "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[([^]]+)\\] - ([0-9-]+)")
    set(text "${text}${trailer}")
    set(version ${CMAKE_MATCH_1})
    rfc2822_date(${CMAKE_MATCH_2} stamp)
    set(text "${text}tuplegen (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${stamp}\n\n")
  elseif(version STREQUAL "")
    # The preamble before the first version.
  elseif(line MATCHES "^### (.*)")
    set(text "${text}  ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.*)")
    set(text "${text}  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)")
    set(text "${text}    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUTPUT}" "${text}${trailer}")
