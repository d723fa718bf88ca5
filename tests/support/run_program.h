// Runs the built tuplegen binary as a separate process.
#pragma once

#include <string>
#include <vector>

// Where the child's standard output goes.
enum class OutputTarget {
    Captured,  // a file whose contents are returned
    DevFull,   // /dev/full: every write fails with ENOSPC
    Closed,    // no descriptor 1 at all
};

struct ProgramResult {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    std::string out;
    std::string err;
};

struct RunOptions {
    OutputTarget target = OutputTarget::Captured;
    // A limit on the child's address space in bytes, or 0 for none. Where
    // the binary is built with sanitizers, which reserve vast shadow
    // mappings at start-up, it bounds the largest block their allocator
    // grants instead.
    unsigned long long addressSpaceLimit = 0;
    // Standard error on /dev/full, where every message is lost, instead of
    // a file whose contents are returned.
    bool errorsLost = false;
    // A shared library loaded into the child before any other
    // (LD_PRELOAD), or empty for none.
    std::string preload{};
};

// Runs tuplegen with the arguments (element 0 is supplied).
ProgramResult runTuplegen(const std::vector<std::string>& arguments, RunOptions options = {});

// A library for RunOptions::preload whose fclose of standard output closes
// it and then reports EIO, as a file system that reports a failed
// write-back only at close would.
const char* failingCloseLibrary();

// A library for RunOptions::preload whose fclose of standard output closes
// it and then reports EINTR, as a close that a signal interrupted after the
// descriptor was released does on Linux.
const char* interruptedCloseLibrary();

// The path of the binary under test.
const char* tuplegenBinary();

// Whether RunOptions::addressSpaceLimit can bound the binary under test:
// everywhere but a 32-bit target under qemu-user, whose reserved address
// space (-R) fails an assertion of qemu's own when the guest maps past it.
bool addressSpaceCanBeBounded();

// Whether the binary under test is built with sanitizers.
bool tuplegenIsSanitized();

// Runs a shell command line; "$TUPLEGEN" in it names the built binary.
ProgramResult runShell(const std::string& command);
