# The hardening that Debian builds its packages with, for the package and
# tarball builds: asked of dpkg-buildflags for the package's architecture
# (TUPLEGEN_DEB_ARCH, or the machine's own), with every hardening feature on
# (bind now included), or Debian 12's answer where it can't be asked. The
# optimisation level and debug information stay the build type's. To that
# comes control-flow protection where the architecture has it, as Debian 13
# gives it (dpkg-buildflags' "branch" feature, which Debian 12's dpkg lacks):
# -fcf-protection on amd64, -mbranch-protection=standard on arm64.
set(TUPLEGEN_DEBIAN_FALLBACK_CXXFLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
set(TUPLEGEN_DEBIAN_FALLBACK_CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2")
set(TUPLEGEN_DEBIAN_FALLBACK_LDFLAGS "-Wl,-z,relro -Wl,-z,now")

find_program(TUPLEGEN_DPKG_BUILDFLAGS dpkg-buildflags)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  set(answer "")
  if(TUPLEGEN_DPKG_BUILDFLAGS)
    set(architecture "")
    if(TUPLEGEN_DEB_ARCH)
      set(architecture "DEB_HOST_ARCH=${TUPLEGEN_DEB_ARCH}")
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${architecture} DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${TUPLEGEN_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(answer "")
    endif()
  endif()
  if(answer STREQUAL "")
    set(answer "${TUPLEGEN_DEBIAN_FALLBACK_${kind}}")
  endif()
  separate_arguments(answer UNIX_COMMAND "${answer}")
  list(FILTER answer EXCLUDE REGEX "^-(O.*|g.*)$")
  list(JOIN answer " " TUPLEGEN_DEBIAN_${kind})
endforeach()
set(TUPLEGEN_BRANCH_PROTECTION_amd64 -fcf-protection)
set(TUPLEGEN_BRANCH_PROTECTION_arm64 -mbranch-protection=standard)
set(architecture ${TUPLEGEN_DEB_ARCH})
if(NOT architecture AND TUPLEGEN_DPKG_BUILDFLAGS)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
set(protection "${TUPLEGEN_BRANCH_PROTECTION_${architecture}}")
if(protection AND NOT TUPLEGEN_DEBIAN_CXXFLAGS MATCHES "-fcf-protection|-mbranch-protection")
  string(APPEND TUPLEGEN_DEBIAN_CXXFLAGS " ${protection}")
endif()
string(APPEND CMAKE_CXX_FLAGS " ${TUPLEGEN_DEBIAN_CPPFLAGS} ${TUPLEGEN_DEBIAN_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${TUPLEGEN_DEBIAN_LDFLAGS}")
message(STATUS "Debian's build flags: ${TUPLEGEN_DEBIAN_CPPFLAGS} ${TUPLEGEN_DEBIAN_CXXFLAGS}; "
               "linked with ${TUPLEGEN_DEBIAN_LDFLAGS}")
