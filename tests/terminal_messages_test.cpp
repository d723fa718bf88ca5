#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

#include <gtest/gtest.h>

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
    // What has been shown, once it holds `expected` bytes or waitms have
    // passed.
    std::string waitFor(std::size_t expected, int waitms = 5000) {
        for (int waited = 0; waited < waitms && size() < expected; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    // Lines of 22 bytes, "prog: progress 100000\n", until 16 KiB are out;
    // on a terminal at most HELD bytes may wait unseen.
    constexpr unsigned LINES = 750;
    constexpr std::size_t LINE = 22;
    constexpr std::size_t HELD = 6 * 1024;
    for (const Case& c : {Case{terminal, terminalWriter, true}, Case{pipeEnds[0], pipeEnds[1], false}}) {
        Screen screen(c.readEnd);
        pm_setmessagedescriptor(c.writeEnd);
        pm_startmessages("prog", false);
        std::string sent;
        for (unsigned i = 0; i < LINES; ++i) {
            pm_message("progress %u", 100000 + i);
            sent += "prog: progress " + std::to_string(100000 + i) + "\n";
            if (!c.terminal)
                continue;
            if (i == 0) {
                // Not written by itself: the first line waits for others.
                EXPECT_EQ(screen.waitFor(LINE, 100), "");
            } else if (sent.size() > HELD) {
                // Given time to arrive (a terminal may pass a write on in
                // parts), everything but the last HELD bytes shows.
                const std::size_t shown = screen.waitFor(sent.size() - HELD).size();
                ASSERT_GE(shown + HELD, sent.size()) << "line " << i;
            }
        }
        if (!c.terminal) {
            EXPECT_EQ(screen.waitFor(1, 100).size(), 0U);  // nothing until the flush
        }
        pm_flushmessages();
        const std::string shown = screen.waitFor(sent.size());
        pm_setmessagedescriptor(-1);
        EXPECT_TRUE(shown == sent) << c.terminal << ": " << shown.size() << " of " << sent.size() << " bytes";
    }
    pm_startmessages("prog", false);
    for (const int fd : {terminal, terminalWriter, pipeEnds[0], pipeEnds[1]})
        close(fd);
}

}  // namespace
