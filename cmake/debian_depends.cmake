# Run by CPack for a cross build's Debian package, where dpkg-shlibdeps can't
# read the binaries: declares what they need. Each is linked with the C++
# runtime inside, so they need the C library alone (libc, libm and the
# loader, all of Debian's libc6), at the newest symbol version any of them
# refers to; any other library would be a fault of the build. Some
# architectures list the loader as needed (mips64el's ld.so.1): whatever its
# name, it is the one the binary asks for as its interpreter.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(info "")
foreach(binary IN LISTS CPACK_TUPLEGEN_BINARY)
  execute_process(COMMAND readelf --program-headers --dynamic --version-info --wide "${binary}"
                  OUTPUT_VARIABLE binary_info COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "Requesting program interpreter: [^]]*/([^]/]+)\\]" interpreter "${binary_info}")
  set(loader "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${binary_info}")
  foreach(library IN LISTS needed)
    if(NOT library MATCHES "\\[(libc\\.so\\.6|libm\\.so\\.6)\\]" AND NOT library STREQUAL "Shared library: [${loader}]")
      message(FATAL_ERROR "${binary} needs ${library}, which the package does not declare")
    endif()
  endforeach()
  string(APPEND info "${binary_info}")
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
