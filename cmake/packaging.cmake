# What an install lays down, and the packages CPack makes of it: a Debian
# package and a tarball on Linux, a zip archive on Windows, and the source.

set(TUPLEGEN_MAINTAINER "The tuplegen authors <tuplegen@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# The release's date is its entry's in CHANGELOG.md: the manual's date and
# the copyright year come from there.
file(STRINGS CHANGELOG.md release_line REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9]+-[0-9]+-[0-9]+$")
string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+$" TUPLEGEN_RELEASE_DATE "${release_line}")
if(TUPLEGEN_RELEASE_DATE STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no dated entry for ${PROJECT_VERSION}")
endif()
string(SUBSTRING "${TUPLEGEN_RELEASE_DATE}" 0 4 TUPLEGEN_RELEASE_YEAR)

# The programs' manual pages, with the project's version and date in their
# header lines.
set(TUPLEGEN_PROGRAMS tuplegen tuplefold)
foreach(program IN LISTS TUPLEGEN_PROGRAMS)
  configure_file(docs/${program}.1.in ${PROJECT_BINARY_DIR}/${program}.1 @ONLY)
endforeach()

if(WIN32)
  # The manual as plain text beside the program, with the licence and the
  # README, all in the archive's top folder.
  install(TARGETS ${TUPLEGEN_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES README.md CHANGELOG.md DESTINATION .)
  find_program(TUPLEGEN_GROFF groff)
  if(TUPLEGEN_GROFF)
    set(texts "")
    foreach(program IN LISTS TUPLEGEN_PROGRAMS)
      add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${program}.txt
        COMMAND sh -c "'${TUPLEGEN_GROFF}' -man -Tascii -P-cbou ${program}.1 > ${program}.txt"
        DEPENDS ${PROJECT_BINARY_DIR}/${program}.1
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
        VERBATIM)
      list(APPEND texts ${PROJECT_BINARY_DIR}/${program}.txt)
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${texts})
    install(FILES ${texts} DESTINATION .)
  else()
    message(WARNING "groff not found (apt-get install -y --no-install-recommends groff-base): the archive will lack the manual as text")
  endif()
else()
  # Debian's layout: the page and the changelog gzipped without a time
  # stamp, the licence as a machine-readable copyright file.
  find_program(TUPLEGEN_GZIP gzip REQUIRED)
  set(pages "")
  foreach(program IN LISTS TUPLEGEN_PROGRAMS)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${program}.1.gz
      COMMAND ${TUPLEGEN_GZIP} -9nkf ${program}.1
      DEPENDS ${PROJECT_BINARY_DIR}/${program}.1
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      VERBATIM)
    list(APPEND pages ${PROJECT_BINARY_DIR}/${program}.1.gz)
  endforeach()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${PROJECT_BINARY_DIR}/changelog
            "-DMAINTAINER=${TUPLEGEN_MAINTAINER}" -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMAND ${TUPLEGEN_GZIP} -9nf changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    VERBATIM)
  add_custom_target(release_documents ALL DEPENDS ${pages} ${PROJECT_BINARY_DIR}/changelog.gz)

  file(READ LICENSE licence)
  string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" grant "${licence}")
  string(REGEX REPLACE "\n+$" "" grant "${grant}")
  string(REGEX REPLACE "\n\n" "\n.\n" grant "${grant}")
  string(REGEX REPLACE "\n" "\n " grant "${grant}")
  file(WRITE ${PROJECT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: tuplegen\n"
    "\n"
    "Files: *\n"
    "Copyright: ${TUPLEGEN_RELEASE_YEAR} The tuplegen authors\n"
    "License: Expat\n"
    " ${grant}\n")

  install(TARGETS ${TUPLEGEN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME tuplegen)
set(CPACK_PACKAGE_VENDOR "The tuplegen authors")
set(CPACK_PACKAGE_CONTACT "${TUPLEGEN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image of every combination of sample values, as PAM")
set(CPACK_PACKAGE_DESCRIPTION
    "tuplegen writes to standard output one PAM image, one row high, whose pixels\n"
    "are every combination of the sample values 0 to MAXVAL in each of DEPTH\n"
    "planes, in counting order. Use it to make palettes and test images that\n"
    "hold every colour, such as all 16,777,216 colours of 24-bit RGB, and feed\n"
    "them to other image tools in a pipeline.\n"
    "tuplefold, beside it, folds such a row into a picture that image readers\n"
    "take, or turns it into an identity Hald CLUT or .cube 3D LUT, and a graded\n"
    "Hald CLUT into a .cube file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's architecture is the build's: Debian's name for it, which a
# cross build's preset gives (from its row in cmake/builds.toml). dpkg-shlibdeps can't read a cross build's
# binary, so there its Depends is declared at packaging time from what the
# binary needs (cmake/debian_depends.cmake).
set(TUPLEGEN_DEB_ARCH "" CACHE STRING "Debian's name for the target architecture (arm64, armhf, ...), for cross builds")
if(TUPLEGEN_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TUPLEGEN_DEB_ARCH})
endif()
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_TUPLEGEN_BINARY ${PROJECT_BINARY_DIR}/tuplegen ${PROJECT_BINARY_DIR}/tuplefold)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "tuplegen-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  # The tarballs are named after the processor (Linux-x86_64, and for the
  # other architectures the processor their row in cmake/builds.toml gives:
  # Linux-aarch64, Linux-armv7, ...).
  set(CPACK_PACKAGE_FILE_NAME "tuplegen-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "tuplegen-${PROJECT_VERSION}")
# CPack matches these against absolute paths, so each is anchored to the
# source tree: a checkout below a folder named build still packs its files.
# Each character that a regular expression gives a meaning to stands in a
# bracket of its own, which needs no backslash in the generated file.
string(REGEX REPLACE "([].+*?()|{}$[])" "[\\1]" TUPLEGEN_SOURCE_PATTERN "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${TUPLEGEN_SOURCE_PATTERN}/build/" "^${TUPLEGEN_SOURCE_PATTERN}/[.]git/"
    "^${TUPLEGEN_SOURCE_PATTERN}/[.]git$" "/__pycache__/" "[.]pyc$")
# Where git is, what it doesn't track is left out too, as the tree stands
# when CPack runs (cmake/cpack_project.cmake, which also declares a cross
# build's Debian dependencies).
set(CPACK_TUPLEGEN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TUPLEGEN_SOURCE_PATTERN ${TUPLEGEN_SOURCE_PATTERN})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)

include(CPack)
