# Cross-builds for Linux on another architecture with Debian's cross
# compilers (g++-<triple>) and runs the results under qemu-user, or, for
# 32-bit x86, natively through the target's own dynamic loader, which this
# machine's kernel runs without an emulator.
#
# The architecture's hidden preset sets TUPLEGEN_TRIPLE (aarch64-linux-gnu,
# ...), TUPLEGEN_PROCESSOR, TUPLEGEN_DEB_ARCH, and either
# TUPLEGEN_QEMU_NAME (qemu-aarch64, ...) or, where the kernel runs the
# target natively, TUPLEGEN_LOADER (the loader's name in the sysroot's lib);
# where needed, TUPLEGEN_STATIC_BASE. These come from the architecture's row
# in cmake/builds.toml.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TUPLEGEN_PROCESSOR})
# The cache variables reach the try_compile projects too.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TUPLEGEN_TRIPLE TUPLEGEN_PROCESSOR TUPLEGEN_QEMU_NAME TUPLEGEN_LOADER)

set(CMAKE_C_COMPILER ${TUPLEGEN_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TUPLEGEN_TRIPLE}-g++)

# A fully static binary lies at a fixed address; where the architecture's
# default is high (mips64el's 4.5 GiB), the space below it would be free to
# a run whose address space the tests bound under qemu-user, so it is
# linked lower.
if(TUPLEGEN_FULLY_STATIC AND TUPLEGEN_STATIC_BASE)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-Ttext-segment=${TUPLEGEN_STATIC_BASE}")
endif()

set(TUPLEGEN_SYSROOT /usr/${TUPLEGEN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${TUPLEGEN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator is kept in the cache, where scripts outside CMake (CI, the
# package test) read what runs this build's programs here.
if(TUPLEGEN_QEMU_NAME)
  find_program(TUPLEGEN_QEMU ${TUPLEGEN_QEMU_NAME})
  if(TUPLEGEN_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TUPLEGEN_QEMU} -L ${TUPLEGEN_SYSROOT}
        CACHE STRING "What runs this build's programs on this machine")
  endif()
else()
  # The kernel runs the target's programs; its loader finds their libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUPLEGEN_SYSROOT}/lib/${TUPLEGEN_LOADER} --library-path ${TUPLEGEN_SYSROOT}/lib
      CACHE STRING "What runs this build's programs on this machine")
endif()
