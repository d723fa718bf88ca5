# Builds for WebAssembly (wasm32-wasi) with Debian's clang 14, lld 14,
# wasi-libc and the wasm32 builds of libc++ and libc++abi. The module runs
# under the JavaScript host in wasm/ (Node, or a browser page); the tests run
# under Node through wasm/run_module.mjs, which is the emulator below.
#
# Debian's wasm32 libc++abi has no exception runtime, so the program is
# built without exceptions. The in-process tests, whose error exits throw,
# build their own files with WebAssembly exceptions and link a small runtime
# of their own (tests/support/wasm_exceptions.cpp).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# Platform/WASI.cmake, which CMake 3.25 does not ship.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(triple wasm32-wasi)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")

# No exceptions (see above). 128-bit SIMD, which every host
# that runs the module has (Node 16.4 on, the browsers since 2021-2023),
# makes the enumeration and the encoding about 1.2 times as fast.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fno-exceptions")
# clang runs binaryen's wasm-opt after an optimised link wherever it finds
# it, on a module whose features section --strip-all has dropped (so it
# rejects the SIMD), and with results that would differ from machine to
# machine. The optimisation level at the link says only that: -O0, last on
# the line, leaves the module as wasm-ld writes it, byte for byte, with or
# without binaryen installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-O0")

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A module is started by Node through the project's own host.
find_program(TUPLEGEN_NODE node)
if(TUPLEGEN_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUPLEGEN_NODE} ${CMAKE_CURRENT_LIST_DIR}/../wasm/run_module.mjs)
endif()
