# Run by CPack for a cross build's Debian package, where dpkg-shlibdeps can't
# read the binary: declares what the binary needs. It is linked with the C++
# runtime inside, so it needs the C library alone, at the newest symbol
# version it refers to; any other library would be a fault of the build.
# The C library's package holds the dynamic loader too, which some
# architectures list as needed (mips64el's ld.so.1): whatever its name, it
# is the one the binary asks for as its interpreter.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
execute_process(COMMAND readelf --program-headers --dynamic --version-info --wide "${CPACK_TUPLEGEN_BINARY}"
                OUTPUT_VARIABLE info COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Requesting program interpreter: [^]]*/([^]/]+)\\]" interpreter "${info}")
set(loader "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${info}")
foreach(library IN LISTS needed)
  if(NOT library STREQUAL "Shared library: [libc.so.6]" AND NOT library STREQUAL "Shared library: [${loader}]")
    message(FATAL_ERROR "${CPACK_TUPLEGEN_BINARY} needs ${library}, which the package does not declare")
  endif()
endforeach()
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${info}")
set(newest 0)
foreach(version IN LISTS versions)
  string(REPLACE "GLIBC_" "" version "${version}")
  if(version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
