#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// What the descriptor holds for reading now, without waiting.
std::string available(int fd) {
    std::string got;
    char part[256];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        const ssize_t size = read(fd, part, sizeof part);
        if (size <= 0)
            break;
        got.append(part, static_cast<std::size_t>(size));
    }
    return got;
}

TEST(Messages, OnATerminalEachMessageIsOutAtOnceAndElsewhereGathered) {
    // A pseudo-terminal shows each line as soon as it is reported; a pipe
    // gets the gathered lines only when they are flushed.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    struct Case {
        int readEnd;
        int writeEnd;
        bool atOnce;
    };
    for (const Case& c : {Case{terminal, screen, true}, Case{pipeEnds[0], pipeEnds[1], false}}) {
        pm_setmessagedescriptor(c.writeEnd);
        pm_startmessages("prog", false);
        pm_message("first %d", 1);
        const std::string afterFirst = available(c.readEnd);
        pm_message("second");
        const std::string afterSecond = available(c.readEnd);
        pm_flushmessages();
        const std::string afterFlush = available(c.readEnd);
        pm_setmessagedescriptor(-1);
        // The terminal turns each line feed into a carriage return and one.
        const std::string end = c.atOnce ? "\r\n" : "\n";
        EXPECT_EQ(afterFirst, c.atOnce ? "prog: first 1" + end : "") << c.atOnce;
        EXPECT_EQ(afterSecond, c.atOnce ? "prog: second" + end : "") << c.atOnce;
        EXPECT_EQ(afterFlush, c.atOnce ? "" : "prog: first 1\nprog: second\n") << c.atOnce;
    }
    pm_startmessages("prog", false);
    for (const int fd : {terminal, screen, pipeEnds[0], pipeEnds[1]})
        close(fd);
}

}  // namespace
