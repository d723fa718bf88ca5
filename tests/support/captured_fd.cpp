#include "tests/support/captured_fd.h"

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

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

CapturedFd::CapturedFd(int fd) : fd_(fd), saved_(dup(fd)) {
    std::FILE* file = std::tmpfile();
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
