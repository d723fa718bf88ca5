// WASI has no dup; the tests' host (tests/support/run_wasi_test.mjs) gives
// one of its own, which the test files built for WASI see as POSIX's.
// Included in each of them by the build (tests/wasi_tests.cmake).
#pragma once

#if defined(__wasi__)
extern "C" __attribute__((import_module("tuplegen_test"), import_name("fd_dup"))) int tuplegenHostDup(int fd);

// A new descriptor for what fd refers to, sharing its offset; -1 if fd is
// not open.
inline int dup(int fd) {
    return tuplegenHostDup(fd);
}
#endif
