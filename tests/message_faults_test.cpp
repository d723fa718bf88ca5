// What a program of its own meets when it uses the library's messages as
// any program would, each case run in a child process of its own so that
// it may fork, end abruptly or start threads.
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/captured_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildResult {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string err;  // what its standard error received, a file
};

// The child's standard error without the lines that an emulator such as
// qemu-user adds to it when the child ends on a signal ("qemu: uncaught
// target signal 6"): those are not the program's.
std::string withoutEmulatorLines(const std::string& err) {
    std::istringstream lines(err);
    std::string line;
    std::string kept;
    while (std::getline(lines, line)) {
        if (line.rfind("qemu: ", 0) == 0)
            continue;
        kept += line;
        if (!lines.eof())
            kept += '\n';
    }
    return kept;
}

// Runs `body` in a child process whose standard error is a file, and ends
// the child with _exit(0) when the body returns (nothing left unwritten is
// written then).
ChildResult inChild(const std::function<void()>& body) {
    std::FILE* file = scratchFile();
    if (file == nullptr)
        return {};
    const int errors = dup(fileno(file));
    std::fclose(file);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors, STDERR_FILENO);
        // An abort leaves no core file behind.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        body();
        _exit(0);
    }
    ChildResult result;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return result;
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.err = readWholeFile(errors);
    return result;
}

// Four threads issue 20,000 messages each at once: every line whole, each
// thread's in its order. Returns what is wrong, or nothing.
std::string checkThreadLines(const std::string& err) {
    std::istringstream lines(err);
    std::string line;
    std::vector<unsigned> next(4, 0);
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        unsigned thread = 0;
        unsigned value = 0;
        char end = 0;
        if (std::sscanf(line.c_str(), "prog: thread %u line %u%c", &thread, &value, &end) != 2 || thread >= 4 ||
            value != next[thread])
            return "line " + std::to_string(count) + " is \"" + line.substr(0, 80) + "\"";
        ++next[thread];
    }
    if (count != 80000 || (!err.empty() && err.back() != '\n'))
        return std::to_string(count) + " lines, not 80000";
    return "";
}

TEST(MessageFaults, AProgramOfItsOwnGetsEachMessageWhenAndAsItIssuesIt) {
    // Line by line, as every program but one that asks to gather: nothing
    // held back, so no fork copies a message, no abrupt end loses one, and
    // the program's own writes to standard error stay in their place.
    // Arguments are evaluated whether or not the message is shown; a format
    // is known by its text wherever it lies; an empty list gives nothing.
    struct Case {
        const char* what;
        std::function<void()> body;
        std::string err;                                       // what standard error shows
        int status;                                            // the child's exit status, or -1
        int signal;                                            // the signal that ended it, or 0
        std::function<std::string(const std::string&)> check;  // in place of err
    };
    static unsigned rows = 0;
    static char format[64];
    const Case cases[] = {
        {"arguments with a side effect under -quiet, line by line and gathered",
         [] {
             rows = 0;
             for (const bool gathered : {false, true}) {
                 pm_startmessages("prog", true);
                 if (gathered)
                     pm_gathermessages();
                 for (int i = 0; i < 3; ++i)
                     pm_message("read row %u", ++rows);
                 const unsigned values[] = {++rows};
                 pm_messagevalues("read row %u", values, 1);
             }
             std::fprintf(stderr, "rows read: %u\n", rows);
         },
         "rows read: 8\n", 0, 0, nullptr},
        {"two formats in turn at one address, line by line and gathered",
         [] {
             for (const bool gathered : {false, true}) {
                 pm_startmessages("host", false);
                 if (gathered)
                     pm_gathermessages();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                 std::strcpy(format, "plugin A found %u");
                 pm_message(format, 5U);
                 std::strcpy(format, "plugin B drew %u");
                 pm_message(format, 5U);
                 const unsigned values[] = {6};
                 pm_messagevalues(format, values, 1);
                 std::strcpy(format, "plugin A found %u");
                 pm_messagevalues(format, values, 1);
#pragma GCC diagnostic pop
                 pm_flushmessages();
             }
         },
         "host: plugin A found 5\nhost: plugin B drew 5\nhost: plugin B drew 6\nhost: plugin A found 6\n"
         "host: plugin A found 5\nhost: plugin B drew 5\nhost: plugin B drew 6\nhost: plugin A found 6\n",
         0, 0, nullptr},
        {"the program's own writes to standard error between messages",
         [] {
             pm_startmessages("prog", false);
             pm_message("one");
             std::fprintf(stderr, "own line\n");
             pm_message("two %u", 2U);
             errno = ENOENT;
             std::perror("perror");
             const unsigned values[] = {3};
             pm_messagevalues("three %u", values, 1);
             (void)!write(STDERR_FILENO, "raw\n", 4);
             pm_message("four");
         },
         "prog: one\nown line\nprog: two 2\nperror: No such file or directory\nprog: three 3\nraw\nprog: four\n", 0, 0,
         nullptr},
        {"a fork whose child writes out what the library holds",
         [] {
             pm_startmessages("prog", false);
             pm_message("before the fork");
             pm_message("value %u", 1U);
             const pid_t child = fork();
             if (child == 0) {
                 pm_flushmessages();
                 _exit(0);
             }
             int status = 0;
             waitpid(child, &status, 0);
             pm_message("after the fork");
         },
         "prog: before the fork\nprog: value 1\nprog: after the fork\n", 0, 0, nullptr},
        {"the channel started again after gathering, then _exit",
         [] {
             // What was gathered goes out first, and from then on each line
             // when it is issued.
             pm_startmessages("prog", false);
             pm_gathermessages();
             pm_message("gathered");
             pm_startmessages("prog", false);
             pm_message("line by line %u", 1U);
             _exit(0);
         },
         "prog: gathered\nprog: line by line 1\n", 0, 0, nullptr},
        {"_exit",
         [] {
             pm_startmessages("prog", false);
             pm_message("before _exit");
             pm_message("value %u", 1U);
             _exit(3);
         },
         "prog: before _exit\nprog: value 1\n", 3, 0, nullptr},
        {"abort",
         [] {
             pm_startmessages("prog", false);
             pm_message("before abort");
             std::abort();
         },
         "prog: before abort\n", -1, SIGABRT, nullptr},
        {"a crash",
         [] {
             pm_startmessages("prog", false);
             pm_message("before the crash");
             std::raise(SIGKILL);
         },
         "prog: before the crash\n", -1, SIGKILL, nullptr},
        {"no pnm_init, the record handed over",
         [] {
             execl(TUPLEGEN_LIBRARY_PROGRAM, "named-otherwise", "no-init", static_cast<char*>(nullptr));
             _exit(127);
         },
         "at-exit: shown without pnm_init\nat-exit: value 1\nat-exit: value 2\nat-exit: value 3\n", 0, 0, nullptr},
        {"no pnm_init and no record",
         [] {
             execl(TUPLEGEN_LIBRARY_PROGRAM, "named-otherwise", "no-record", static_cast<char*>(nullptr));
             _exit(127);
         },
         "program: shown without pnm_init\nprogram: value 1\nprogram: value 2\nprogram: value 3\n", 0, 0, nullptr},
        {"four threads of 20,000 messages each",
         [] {
             pm_startmessages("prog", false);
             std::vector<std::thread> threads;
             for (unsigned t = 0; t < 4; ++t) {
                 threads.emplace_back([t] {
                     // Two threads with a format of one conversion, two
                     // with a list of values.
                     static const char* const formats[] = {"thread 0 line %u", "thread 1 line %u", "thread 2 line %u",
                                                           "thread 3 line %u"};
                     for (unsigned i = 0; i < 20000; i += 2) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                         if (t < 2) {
                             pm_message(formats[t], i);
                             pm_message("thread %u line %u", t, i + 1);
                         } else {
                             const unsigned values[] = {i, i + 1};
                             pm_messagevalues(formats[t], values, 2);
                         }
#pragma GCC diagnostic pop
                     }
                 });
             }
             for (std::thread& thread : threads)
                 thread.join();
         },
         "", 0, 0, checkThreadLines},
        {"an empty list",
         [] {
             pm_startmessages("prog", false);
             const unsigned values[] = {1};
             pm_messagevalues("value %u", nullptr, 0);
             pm_messagevalues("value %u", values, 0);
             pm_startmessages("prog", false);
             pm_gathermessages();
             pm_messagevalues("value %u", nullptr, 0);
             pm_messagevalues("value %u", values, 0);
             pm_message("after");
             pm_flushmessages();
         },
         "prog: after\n", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const ChildResult result = inChild(c.body);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.signal, c.signal) << c.what;
        if (c.check)
            EXPECT_EQ(c.check(withoutEmulatorLines(result.err)), "") << c.what;
        else
            EXPECT_EQ(withoutEmulatorLines(result.err), c.err) << c.what;
    }
}

}  // namespace
