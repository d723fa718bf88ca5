/*
 * Checks how decimal text becomes a 32-bit value and how a command line becomes a GeneratorArgs
 * record or an error exit. The command-line tests each hand a vector to read(), which builds an
 * argv from it, captures standard error and catches the exit as an exception, then compare the
 * returned Outcome with what they expect.
 */
#include "generator/read_arguments.h"
#include "generator/decimal_text.h"
#include "imagelib/messages.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(DecimalText, ConvertsLikeAtoiButSaturates) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // A negative result is seen modulo 2^32, so "-1" gives 4294967295. Conversion ends at the
    // first character that doesn't fit: "4 2" gives 4, and "- 7" gives 0 because a space follows
    // the sign.
    const Case cases[] = {
        {"0", 0},
        {"00", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"3x", 3},
        {" \t\n\v\f\r42", 42},
        {"+7", 7},
        {"- 7", 0},
        {"4 2", 4},
        {"-1", 4294967295U},
        {"-2147483648", 2147483648U},
        {"2147483647", 2147483647U},
        // Beyond the signed 32-bit range: held at its limits, never wrapped.
        {"2147483648", 2147483647U},
        {"4294967297", 2147483647U},
        {"99999999999", 2147483647U},
        {"000000000000000000000000000065535", 65535},
        {"-99999999999999999999999999", 2147483648U},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimalTextValue(c.text), c.value) << '"' << c.text << '"';
}

struct Outcome {
    GeneratorArgs args{};
    // Stays -1 when readArguments returns without an exit.
    int exitStatus = -1;
    std::string errors;
};

// Takes the strings by reference because argv, and the tuple type left in the record, point into
// them after the call.
Outcome read(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    Outcome outcome;
    // A marker: if it is still there afterwards, no depth was stored.
    outcome.args.depth = 12345;
    pm_startmessages("tuplegen", false);
    CapturedFd errors(STDERR_FILENO);
    try {
        readArguments(static_cast<int>(arguments.size()), argv.data(), &outcome.args);
    } catch (const ProgramExit& exit) {
        outcome.exitStatus = exit.status;
    }
    // Must come before finish(), which restores the descriptor; later output would miss the
    // capture.
    pm_flushmessages();
    outcome.errors = errors.finish();
    return outcome;
}

TEST(ReadArguments, FillsTheRecordWithTheTupleTypeFromTheVector) {
    std::vector<std::string> arguments{"tuplegen", "3", "-tupletype", "RGB", "2"};
    const Outcome outcome = read(arguments);
    EXPECT_EQ(outcome.exitStatus, -1) << outcome.errors;
    EXPECT_EQ(outcome.args.depth, 3U);
    EXPECT_EQ(outcome.args.maxval, 2U);
    // The record refers to the vector's own text rather than a copy.
    EXPECT_EQ(outcome.args.tupletype, arguments[3].c_str());
}

TEST(ReadArguments, WithoutTheOptionTheTupleTypeIsEmpty) {
    std::vector<std::string> arguments{"tuplegen", "2", "1"};
    const Outcome outcome = read(arguments);
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_STREQ(outcome.args.tupletype, "");
}

TEST(ReadArguments, StoresNoDepthOrMaxvalWhenTheArgumentCountIsWrong) {
    std::vector<std::string> arguments{"tuplegen", "5"};
    const Outcome outcome = read(arguments);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.errors, "tuplegen: Need two arguments: depth and maxval.\n");
    EXPECT_EQ(outcome.args.depth, 12345U);
}

TEST(ReadArguments, CopesWithAnEmptyVector) {
    // Here argc is 0 and argv[0] is the null terminator.
    std::vector<std::string> arguments;
    const Outcome outcome = read(arguments);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.errors, "tuplegen: Need two arguments: depth and maxval.\n");
}

}  // namespace
