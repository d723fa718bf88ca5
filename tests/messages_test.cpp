#include "imagelib/messages.h"
#include "imagelib/imagelib.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <unistd.h>

namespace {

template <typename Report>
std::string captured(bool quiet, Report report) {
    pm_startmessages("prog", quiet);
    CapturedFd errors(STDERR_FILENO);
    report();
    pm_flushmessages();
    return errors.finish();
}

TEST(Messages, FormatsEachMessageAsOneLine) {
    const std::string out = captured(false, [] {
        pm_message("plain");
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
        pm_message("after");
    });
    for (unsigned i = 0; i < 5000; ++i)
        expected += "prog: message " + std::to_string(i) + "\n";
    expected += "prog: " + longText + "\nprog: after\n";
    EXPECT_TRUE(out == expected);
}

TEST(Messages, QuietDropsMessagesButNotErrors) {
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

}  // namespace
