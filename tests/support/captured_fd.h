// Captures what the code under test writes to a file descriptor.
#pragma once

#include <string>

// Everything in fd from its start, read until its end; closes fd.
std::string readWholeFile(int fd);

class CapturedFd {
public:
    explicit CapturedFd(int fd);
    ~CapturedFd();
    CapturedFd(const CapturedFd&) = delete;
    CapturedFd& operator=(const CapturedFd&) = delete;

    // Restores the descriptor and returns everything written to it.
    std::string finish();

private:
    int fd_;
    int saved_;
    int file_;
    bool finished_ = false;
};
