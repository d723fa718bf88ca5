#include "tests/support/captured_fd.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include <unistd.h>

#if defined(_WIN32)
#include <process.h>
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

std::FILE* scratchFile() {
#if defined(_WIN32)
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

CapturedFd::CapturedFd(int fd) : fd_(fd), saved_(dup(fd)) {
    std::FILE* file = scratchFile();
    if (saved_ < 0 || file == nullptr)
        throw std::runtime_error("cannot capture a descriptor");
    file_ = dup(fileno(file));
    std::fclose(file);
    dup2(file_, fd_);
}

CapturedFd::~CapturedFd() {
    finish();
}

std::string CapturedFd::finish() {
    if (finished_)
        return {};
    finished_ = true;
    dup2(saved_, fd_);
    close(saved_);
    return readWholeFile(file_);
}
