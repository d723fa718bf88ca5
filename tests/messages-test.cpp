/*
 * Checks that messages reach their descriptor as whole lines, in order and under the program's
 * name. The first three tests issue messages through a helper that starts the channel, captures
 * standard error, flushes and returns the text. The last one instead points the channel at a
 * pseudo-terminal and then a pipe, reading after each step to see when the lines arrive. The
 * channel is shared by the whole process, so each use starts it anew with its own name and quiet
 * setting.
 */
#include "imagelib/messages.h"
#include "imagelib/imagelib.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

template <typename Report>
std::string captured(bool quiet, Report report) {
    pm_startmessages("prog", quiet);
    CapturedFd errors(STDERR_FILENO);
    report();
    // Gathered lines may still be held back here, so they must be flushed before the capture ends
    // or they would be missing from the result.
    pm_flushmessages();
    return errors.finish();
}

TEST(Messages, FormatsEachMessageAsOneLine) {
    const std::string out = captured(false, [] {
        pm_message("plain");
        // INT_MIN has no positive counterpart in an int, so forming its digits by plain negation
        // would overflow.
        pm_message("%u and %d and %d", 4294967295U, INT_MIN, 0);
        pm_message("'%s' %% %s", "text", "");
        // Conversions beyond the simple ones.
        pm_message("[%5d] [%-3s] [%.*s] [%zu] [%x]", 42, "a", 2, "abcdef", static_cast<std::size_t>(7), 255U);
        // A line break in the text would split the message.
        pm_message("quoted '%s'", "two\nlines\r");
    });
    EXPECT_EQ(out,
              "prog: plain\n"
              "prog: 4294967295 and -2147483648 and 0\n"
              "prog: 'text' % \n"
              "prog: [   42] [a  ] [ab] [7] [ff]\n"
              "prog: quoted 'two\\nlines\\r'\n");
}

TEST(Messages, KeepsOrderAndWholenessAcrossManyAndLongMessages) {
    const std::string longText(200000, 'x');
    std::string expected;
    const std::string out = captured(false, [&] {
        for (unsigned i = 0; i < 5000; ++i)
            pm_message("message %u", i);
        pm_message("%s", longText.c_str());
        // A short message after the long one shows that the long line ended properly and nothing
        // was reordered around it.
        pm_message("after");
    });
    for (unsigned i = 0; i < 5000; ++i)
        expected += "prog: message " + std::to_string(i) + "\n";
    expected += "prog: " + longText + "\nprog: after\n";
    EXPECT_TRUE(out == expected);
}

TEST(Messages, QuietDropsMessagesButNotErrors) {
    // No exit status is -1, so the check for 1 below also fails if pm_error returns without
    // throwing.
    int status = -1;
    const std::string out = captured(true, [&] {
        pm_message("dropped");
        try {
            pm_error("failed: %s", "reason");
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
    });
    EXPECT_EQ(out, "prog: failed: reason\n");
    EXPECT_EQ(status, 1);
}

// What the descriptor holds for reading now, without waiting.
std::string available(int fd) {
    std::string got;
    char part[256];
    pollfd ready{fd, POLLIN, 0};
    // A zero timeout makes poll return at once, so an empty descriptor gives an empty string
    // instead of blocking. The loop repeats because one read takes at most 256 bytes: 300 waiting
    // bytes need two.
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
    // The terminal's other end can be opened only after grantpt and unlockpt. O_NOCTTY keeps it
    // from becoming the test's controlling terminal.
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
        // The earlier read already drained the first line, so a terminal shows just the second
        // here, while a pipe is still empty.
        const std::string afterSecond = available(c.readEnd);
        pm_flushmessages();
        const std::string afterFlush = available(c.readEnd);
        // The channel must let go of this descriptor before the loop below closes it.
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
