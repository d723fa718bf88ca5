#include "tests/support/run_program.h"

#include "tests/support/captured_fd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int temporaryFile() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("no temporary file");
    int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
}

// The bounded sanitizer allocator notes each block it refuses; the program's
// own report follows, and any other line of the sanitizers is kept.
std::string withoutRefusalNotes(const std::string& err) {
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        if (!(line.rfind("==", 0) == 0 &&
              line.find("WARNING: AddressSanitizer failed to allocate") != std::string::npos))
            kept += line;
        start = end;
    }
    return kept;
}

// Runs argv with standard output as the target says and standard error in a
// file; standard input is /dev/null.
ProgramResult run(const std::vector<std::string>& argv, RunOptions options) {
    if (options.addressSpaceLimit != 0 && !addressSpaceCanBeBounded())
        throw std::runtime_error("no address-space bound can be set for this binary");
    int outFile = temporaryFile();
    int errFile = temporaryFile();
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int input = open("/dev/null", O_RDONLY);
        dup2(input, 0);
        dup2(options.errorsLost ? open("/dev/full", O_WRONLY) : errFile, 2);
        if (!options.preload.empty() && TUPLEGEN_WRAPPED != 0) {
            // The script that starts a cross build's binary preloads it
            // there, not into itself.
            setenv("TUPLEGEN_PRELOAD", options.preload.c_str(), 1);
        } else if (!options.preload.empty()) {
            setenv("LD_PRELOAD", options.preload.c_str(), 1);
            // A sanitizer runtime asks to be loaded first; the library
            // replaces none of its calls.
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        }
        if (options.addressSpaceLimit != 0 && tuplegenIsSanitized()) {
            // The sanitizers reserve terabytes of shadow address space, so
            // their allocator is bounded instead, and refuses larger blocks
            // as the kernel would.
            const std::string bound =
                "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(options.addressSpaceLimit >> 20);
            setenv("ASAN_OPTIONS", bound.c_str(), 1);
        } else if (options.addressSpaceLimit != 0 && TUPLEGEN_UNDER_QEMU != 0) {
            // qemu-user ignores the guest's RLIMIT_AS; it reserves this much
            // address space for the guest and refuses mappings past it.
            setenv("TUPLEGEN_ADDRESS_LIMIT", std::to_string(options.addressSpaceLimit).c_str(), 1);
        } else if (options.addressSpaceLimit != 0) {
            const auto bound = static_cast<rlim_t>(
                std::min<unsigned long long>(options.addressSpaceLimit, std::numeric_limits<rlim_t>::max()));
            const rlimit limit{bound, bound};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.target == OutputTarget::Captured)
            dup2(outFile, 1);
        else if (options.target == OutputTarget::DevFull)
            dup2(open("/dev/full", O_WRONLY), 1);
        else
            close(1);
        std::vector<char*> pointers;
        for (const std::string& text : argv)
            pointers.push_back(const_cast<char*>(text.c_str()));
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result;
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = readWholeFile(outFile);
    result.err = readWholeFile(errFile);
    if (options.addressSpaceLimit != 0 && tuplegenIsSanitized())
        result.err = withoutRefusalNotes(result.err);
    return result;
}

}  // namespace

ProgramResult runTuplegen(const std::vector<std::string>& arguments, RunOptions options) {
    std::vector<std::string> argv{TUPLEGEN_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, options);
}

ProgramResult runShell(const std::string& command) {
    setenv("TUPLEGEN", TUPLEGEN_BINARY, 1);
    return run({"/bin/sh", "-c", command}, RunOptions{});
}

const char* failingCloseLibrary() {
    return TUPLEGEN_FAILING_CLOSE;
}

const char* interruptedCloseLibrary() {
    return TUPLEGEN_INTERRUPTED_CLOSE;
}

const char* tuplegenBinary() {
    return TUPLEGEN_BINARY;
}

bool addressSpaceCanBeBounded() {
    return TUPLEGEN_UNDER_QEMU == 0 || sizeof(void*) == 8;
}

bool tuplegenIsSanitized() {
    return TUPLEGEN_SANITIZED != 0;
}
