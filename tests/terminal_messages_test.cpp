#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Reads what a descriptor shows, as it comes, on a thread of its own, so
// that no write into it waits for the test. A terminal's line feeds, which
// it shows as a carriage return and a line feed, are kept as written.
class Screen {
public:
    explicit Screen(int fd) : fd_(fd), reader_([this] { readAll(); }) {}
    ~Screen() {
        stop_ = true;
        reader_.join();
    }
    std::size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_.size();
    }
    // What has been shown, once it holds `expected` bytes or a second has
    // passed.
    std::string waitFor(std::size_t expected) {
        for (int i = 0; i < 100 && size() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

private:
    void readAll() {
        char part[4096];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 5) != 1 || (ready.revents & POLLIN) == 0)
                continue;
            const ssize_t got = read(fd_, part, sizeof part);
            if (got <= 0)
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            for (ssize_t i = 0; i < got; ++i)
                if (part[i] != '\r')
                    shown_ += part[i];
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string shown_;
    std::thread reader_;
};

TEST(Messages, OnATerminalProgressShowsAfterAFewKiBAndElsewhereAtTheFlush) {
    // A person watching a terminal sees progress soon, in whole lines,
    // without a write a line; a pipe gets the gathered lines only when they
    // fill the buffer or are flushed.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int terminalWriter = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalWriter, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    struct Case {
        int readEnd;
        int writeEnd;
        bool terminal;
    };
    // Lines of 22 bytes, "prog: progress 100000\n", until 16 KiB are out.
    constexpr unsigned LINES = 750;
    constexpr std::size_t LINE = 22;
    for (const Case& c : {Case{terminal, terminalWriter, true}, Case{pipeEnds[0], pipeEnds[1], false}}) {
        Screen screen(c.readEnd);
        pm_setmessagedescriptor(c.writeEnd);
        pm_startmessages("prog", false);
        std::string sent;
        std::size_t firstShown = 0;  // bytes sent when something first showed
        std::size_t mostHeld = 0;    // bytes sent and not yet shown, at most
        for (unsigned i = 0; i < LINES; ++i) {
            pm_message("progress %u", 100000 + i);
            sent += "prog: progress " + std::to_string(100000 + i) + "\n";
            // Each line is given time to show, were it written alone; the
            // lines come at a person's pace.
            const std::size_t shown = i == 0 ? screen.waitFor(LINE).size() : screen.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (firstShown == 0 && shown > 0)
                firstShown = sent.size();
            mostHeld = std::max(mostHeld, sent.size() - shown);
        }
        pm_flushmessages();
        const std::string shown = screen.waitFor(sent.size());
        pm_setmessagedescriptor(-1);
        EXPECT_TRUE(shown == sent) << c.terminal << ": " << shown.size() << " of " << sent.size() << " bytes";
        if (c.terminal) {
            // Not the first line by itself, and never more than a few KiB
            // held back.
            EXPECT_GT(firstShown, LINE);
            EXPECT_LE(firstShown, 6U * 1024);
            EXPECT_LE(mostHeld, 8U * 1024);
        } else {
            EXPECT_EQ(firstShown, 0U);
        }
    }
    pm_startmessages("prog", false);
    for (const int fd : {terminal, terminalWriter, pipeEnds[0], pipeEnds[1]})
        close(fd);
}

}  // namespace
