#include "tests/support/captured_fd.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include <unistd.h>

#if defined(_WIN32)
#include <filesystem>

#include <process.h>
#endif
#if defined(__wasi__)
#include <fcntl.h>
#include <wasi/api.h>
#endif

std::string readWholeFile(int fd) {
    std::string contents;
    lseek(fd, 0, SEEK_SET);
    char chunk[65536];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        contents.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return contents;
}

#if defined(__wasi__)
namespace {

// WASI has no dup: a descriptor is moved to a number that a placeholder
// holds, and moved back.
int freeDescriptor() {
    return open("/dev/null", O_RDONLY);
}

int moveDescriptor(int from, int to) {
    return __wasi_fd_renumber(static_cast<__wasi_fd_t>(from), static_cast<__wasi_fd_t>(to)) == 0 ? to : -1;
}

}  // namespace
#endif

std::FILE* scratchFile() {
#if defined(__wasi__)
    // No tmpfile: a name of this process's own, removed at once.
    static std::random_device seed;
    static unsigned counter = 0;
    const std::string path = "/tmp/tuplegen-test-" + std::to_string(seed()) + "-" + std::to_string(++counter);
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (file != nullptr)
        std::remove(path.c_str());
    return file;
#elif defined(_WIN32)
    // The runtime's tmpfile picks names from one sequence in the root
    // folder, so processes running side by side collide. "D" removes the
    // file when its last descriptor is closed.
    static std::random_device seed;
    static unsigned counter = 0;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tuplegen-test-" + std::to_string(_getpid()) + "-" + std::to_string(seed()) + "-" + std::to_string(++counter));
    return std::fopen(path.string().c_str(), "w+bD");
#else
    return std::tmpfile();
#endif
}

#if defined(__wasi__)
CapturedFd::CapturedFd(int fd) : fd_(fd), saved_(moveDescriptor(fd, freeDescriptor())) {
    const std::string path = "/tmp/tuplegen-capture-" + std::to_string(std::random_device{}());
    file_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    std::remove(path.c_str());
    if (saved_ < 0 || file_ < 0 || moveDescriptor(file_, fd_) < 0)
        throw std::runtime_error("cannot capture a descriptor");
    file_ = -1;
}
#else
CapturedFd::CapturedFd(int fd) : fd_(fd), saved_(dup(fd)) {
    std::FILE* file = scratchFile();
    if (saved_ < 0 || file == nullptr)
        throw std::runtime_error("cannot capture a descriptor");
    file_ = dup(fileno(file));
    std::fclose(file);
    dup2(file_, fd_);
}
#endif

CapturedFd::~CapturedFd() {
    finish();
}

std::string CapturedFd::finish() {
    if (finished_)
        return {};
    finished_ = true;
#if defined(__wasi__)
    file_ = moveDescriptor(fd_, freeDescriptor());
    moveDescriptor(saved_, fd_);
#else
    dup2(saved_, fd_);
    close(saved_);
#endif
    return readWholeFile(file_);
}
