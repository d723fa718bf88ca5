# Run by CPack for each package it makes (CPACK_PROJECT_CONFIG_FILE).
#
# The source archive holds what git tracks and nothing else: in a git
# checkout, every file and folder that git doesn't track (ignored ones
# included, such as page/node_modules after the browser test's npm ci) is
# left out, as the tree stands when the archive is made. Outside a checkout
# (a tree unpacked from the archive) the tree is packed as it is.
list(GET CPACK_INSTALLED_DIRECTORIES 0 packed)
if(CPACK_TUPLEGEN_SOURCE_DIR AND packed STREQUAL CPACK_TUPLEGEN_SOURCE_DIR)
  find_program(git git)
  if(git AND EXISTS "${CPACK_TUPLEGEN_SOURCE_DIR}/.git")
    # One path a line, as it is (not quoted), a folder's with a slash at
    # its end.
    execute_process(COMMAND ${git} -c core.quotePath=false -C "${CPACK_TUPLEGEN_SOURCE_DIR}"
                            ls-files --others --directory
                    OUTPUT_VARIABLE untracked COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" untracked "${untracked}")
    string(REPLACE "\n" ";" untracked "${untracked}")
    foreach(path IN LISTS untracked)
      string(REGEX REPLACE "([].+*?()|{}$[])" "[\\1]" pattern "${path}")
      if(path MATCHES "/$")
        list(APPEND CPACK_IGNORE_FILES "^${CPACK_TUPLEGEN_SOURCE_PATTERN}/${pattern}")
      else()
        list(APPEND CPACK_IGNORE_FILES "^${CPACK_TUPLEGEN_SOURCE_PATTERN}/${pattern}$")
      endif()
    endforeach()
  endif()
  return()
endif()

# A cross build's Debian package.
if(CPACK_TUPLEGEN_BINARY)
  include(${CPACK_TUPLEGEN_SOURCE_DIR}/cmake/debian_depends.cmake)
endif()
