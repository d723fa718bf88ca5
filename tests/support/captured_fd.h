// Captures what the code under test writes to a file descriptor.
#pragma once

#include <cstdio>
#include <string>

// Everything in fd from its start, read until its end; closes fd.
std::string readWholeFile(int fd);

// A new empty file for reading and writing, removed once closed, that no
// other process shares: tests run side by side in several processes.
std::FILE* scratchFile();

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
