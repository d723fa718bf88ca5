# Checks that everything that names the release names the project's
# version: the newest released entry of CHANGELOG.md, the manual page's header line
# and the program's -version.
# Run as: cmake -DVERSION=... -DCHANGELOG=... -DPAGE=... -DPROGRAM=... -P check_version.cmake
# (An "Unreleased" entry, which gathers changes for the next release, comes
# before it.)
file(STRINGS "${CHANGELOG}" entries REGEX "^## \\[")
list(FILTER entries EXCLUDE REGEX "^## \\[Unreleased\\]$")
list(GET entries 0 newest)
if(NOT newest MATCHES "^## \\[${VERSION}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "CHANGELOG.md's newest entry is '${newest}', not version ${VERSION} with its date")
endif()

file(STRINGS "${PAGE}" header REGEX "^\\.TH ")
if(NOT header MATCHES "\"tuplegen ${VERSION}\"")
  message(FATAL_ERROR "the manual page's header '${header}' does not name version ${VERSION}")
endif()

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" -version OUTPUT_VARIABLE answer RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT answer STREQUAL "tuplegen ${VERSION}\n")
  message(FATAL_ERROR "tuplegen -version answered '${answer}' (status ${status}), not 'tuplegen ${VERSION}'")
endif()
message(STATUS "every release text names ${VERSION}")
