#include "imagelib/write_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One scripted answer of the system's write call: a count of bytes taken,
// or -1 with an errno value.
struct Answer {
    long taken;
    int error = 0;
};

struct Outcome {
    int result;
    std::string written;
    int waits;
    std::size_t calls;
};

// Writes "0123456789" through a writer that answers as scripted; once the
// script ends it takes whatever it is given.
Outcome writeScripted(const std::vector<Answer>& script) {
    const std::string data = "0123456789";
    Outcome outcome{0, "", 0, 0};
    outcome.result = writeAll(
        data.data(), data.size(),
        [&](const char* next, std::size_t size) -> long {
            const std::size_t call = outcome.calls++;
            const Answer answer = call < script.size() ? script[call] : Answer{static_cast<long>(size)};
            if (answer.taken < 0) {
                errno = answer.error;
                return -1;
            }
            outcome.written.append(next, static_cast<std::size_t>(answer.taken));
            return answer.taken;
        },
        [&]() {
            ++outcome.waits;
            return 0;
        });
    return outcome;
}

TEST(WriteLoop, CarriesOnUntilEveryByteIsTakenOrAWriteFails) {
    struct Case {
        const char* what;
        std::vector<Answer> script;
        int result;
        std::string written;
        int waits;
    };
    const Case cases[] = {
        {"all at once", {}, 0, "0123456789", 0},
        {"short writes", {{3}, {1}, {4}}, 0, "0123456789", 0},
        {"an interrupted call is repeated", {{2}, {-1, EINTR}, {-1, EINTR}}, 0, "0123456789", 0},
        {"would block: waits, then goes on", {{5}, {-1, EAGAIN}}, 0, "0123456789", 1},
        {"a failure ends it with its reason", {{4}, {-1, EIO}}, EIO, "0123", 0},
        {"a full device", {{-1, ENOSPC}}, ENOSPC, "", 0},
        // A write that takes nothing and reports nothing would repeat
        // forever; the script would then answer EPIPE.
        {"a write of nothing", {{6}, {0}, {0}, {-1, EPIPE}}, ENOSPC, "012345", 0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = writeScripted(c.script);
        EXPECT_EQ(outcome.result, c.result) << c.what << ": " << std::strerror(outcome.result);
        EXPECT_EQ(outcome.written, c.written) << c.what;
        EXPECT_EQ(outcome.waits, c.waits) << c.what;
    }
}

TEST(WriteLoop, AFailedWaitEndsIt) {
    const std::string data = "abc";
    const int result = writeAll(
        data.data(), data.size(),
        [](const char*, std::size_t) -> long {
            errno = EAGAIN;
            return -1;
        },
        []() { return EBADF; });
    EXPECT_EQ(result, EBADF);
}

}  // namespace
