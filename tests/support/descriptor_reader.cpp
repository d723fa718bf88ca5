/*
 * Collects what arrives at a descriptor on a background thread, and opens the pseudo-terminals and
 * pipes that supply such descriptors. The thread appends to received_ under the mutex while
 * waitFor polls the same string under the same lock. DescriptorReader never closes its descriptor;
 * the structs close their own ends.
 */
#include "tests/support/descriptor_reader.h"

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// reader_ is declared last, so the other members are ready before the thread starts.
DescriptorReader::DescriptorReader(int fd) : fd_(fd), reader_([this] { readAll(); }) {}

DescriptorReader::~DescriptorReader() {
    // Set before the join, which would otherwise wait on a loop that has no reason to end.
    stop_ = true;
    reader_.join();
}

std::string DescriptorReader::waitFor(std::size_t bytes, bool wholeLines, int waitms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool whole = !wholeLines || received_.empty() || received_.back() == '\n';
            // On a timeout the text may be shorter than asked or end in mid-line.
            if ((received_.size() >= bytes && whole) || std::chrono::steady_clock::now() >= until)
                return received_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DescriptorReader::readAll() {
    char part[1 << 16];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        // The 5 ms limit lets the loop notice stop_ even when nothing arrives.
        if (poll(&ready, 1, 5) != 1 || (ready.revents & POLLIN) == 0)
            continue;
        const ssize_t got = read(fd_, part, sizeof part);
        if (got <= 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(part, static_cast<std::size_t>(got));
    }
}

bool PseudoTerminal::open() {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    if (reader < 0)
        return false;
    termios mode{};
    if (grantpt(reader) != 0 || unlockpt(reader) != 0 || (terminal = ::open(ptsname(reader), O_RDWR | O_NOCTTY)) < 0 ||
        tcgetattr(terminal, &mode) != 0) {
        close(reader);
        // Keeps the destructor from closing the same number twice.
        reader = -1;
        return false;
    }
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    return true;
}

PseudoTerminal::~PseudoTerminal() {
    for (const int fd : {terminal, reader})
        if (fd >= 0)
            close(fd);
}

bool Pipe::open() {
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    reader = ends[0];
    writer = ends[1];
    return true;
}

Pipe::~Pipe() {
    for (const int fd : {writer, reader})
        if (fd >= 0)
            close(fd);
}
