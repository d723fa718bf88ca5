// What a reader at the other end of a pipe or a terminal receives, read on
// a thread of its own as it comes, so that no write into it waits for the
// test (POSIX).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class DescriptorReader {
public:
    explicit DescriptorReader(int fd);
    ~DescriptorReader();
    DescriptorReader(const DescriptorReader&) = delete;
    DescriptorReader& operator=(const DescriptorReader&) = delete;

    // What has arrived, once it holds at least `bytes` bytes (and, when
    // `wholeLines`, ends with a line feed or is empty) or waitms
    // milliseconds have passed.
    std::string waitFor(std::size_t bytes, bool wholeLines = false, int waitms = 20000);

private:
    void readAll();

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread reader_;
};

// A pseudo-terminal in raw mode, so that every byte written to its terminal
// end arrives unchanged at the other (no carriage return added before a
// line feed).
struct PseudoTerminal {
    int reader = -1;    // the controlling end
    int terminal = -1;  // the terminal end, which programs write to
    bool open();        // false, with nothing open, where there is none
    ~PseudoTerminal();
};

// A pipe: a read end and a write end.
struct Pipe {
    int reader = -1;
    int writer = -1;
    bool open();
    ~Pipe();
};
