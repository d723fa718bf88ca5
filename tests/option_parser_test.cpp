#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// What the parser left: the positional arguments, in order, the status it
// ended the program with (-1: it didn't), and what it wrote to stderr.
struct Outcome {
    std::vector<std::string> positional;
    int exitStatus = -1;
    std::string errors;
};

// Runs the parser with the table over "prog" and the arguments. The values
// it stores point into the arguments, which the caller keeps while it reads
// them.
Outcome runParser(OptionEntry* table, std::vector<std::string>& arguments) {
    OptionSet set{0, 0, table};
    arguments.insert(arguments.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());

    Outcome outcome;
    pm_startmessages("prog", false);
    CapturedFd errors(STDERR_FILENO);
    try {
        optParseOptions3(&argc, argv.data(), set, sizeof(set), 0);
    } catch (const ProgramExit& exit) {
        outcome.exitStatus = exit.status;
    }
    pm_flushmessages();
    outcome.errors = errors.finish();

    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    for (int i = 1; i < argc; ++i)
        outcome.positional.emplace_back(argv[static_cast<std::size_t>(i)]);
    return outcome;
}

// Two options that share a prefix, and one with a one-letter name.
struct Parsed : Outcome {
    std::string type = "(unset)";
    std::string name = "(unset)";
    std::string width = "(unset)";
    std::uint32_t typeGiven = 77;  // the parser must store 0 itself
    std::uint32_t nameGiven = 77;
    std::uint32_t widthGiven = 77;
};

Parsed parse(std::vector<std::string> arguments) {
    Parsed result;
    const char* type = nullptr;
    const char* name = nullptr;
    const char* width = nullptr;
    OptionEntry table[] = {
        {0, "tupletype", OPT_STRING, &type, &result.typeGiven, 0},
        {0, "tuplename", OPT_STRING, &name, &result.nameGiven, 0},
        {'w', "width", OPT_STRING, &width, &result.widthGiven, 0},
        {0, nullptr, OPT_END, nullptr, nullptr, 0},
    };
    static_cast<Outcome&>(result) = runParser(table, arguments);
    if (type != nullptr)
        result.type = type;
    if (name != nullptr)
        result.name = name;
    if (width != nullptr)
        result.width = width;
    return result;
}

TEST(OptionParser, AcceptsEveryFormAndKeepsPositionalOrder) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> positional;
        std::string type;
        std::uint32_t typeGiven;
    };
    const Case cases[] = {
        {{"3", "255"}, {"3", "255"}, "(unset)", 0},
        {{"-tupletype", "RGB", "3", "255"}, {"3", "255"}, "RGB", 1},
        {{"-tupletype=RGB", "3", "255"}, {"3", "255"}, "RGB", 1},
        {{"--tupletype", "RGB", "3", "255"}, {"3", "255"}, "RGB", 1},
        {{"--tupletype=RGB", "3", "255"}, {"3", "255"}, "RGB", 1},
        {{"3", "-tupletype", "RGB", "255"}, {"3", "255"}, "RGB", 1},
        {{"3", "255", "-tupletype", "RGB"}, {"3", "255"}, "RGB", 1},
        // A unique prefix, an empty value, a value holding '=' or a dash.
        {{"-tuplet", "RGB", "3", "255"}, {"3", "255"}, "RGB", 1},
        {{"-tupletype=", "3", "255"}, {"3", "255"}, "", 1},
        {{"-tupletype=A=B", "1"}, {"1"}, "A=B", 1},
        {{"-tupletype", "-x", "1"}, {"1"}, "-x", 1},
        // The last of repeated values counts; the counter counts them all.
        {{"-tupletype", "A", "-tupletype=B", "1", "2"}, {"1", "2"}, "B", 2},
        // Negative numbers and a lone dash are arguments.
        {{"-1", "-", "-25"}, {"-1", "-", "-25"}, "(unset)", 0},
        // "--" ends the options and is itself dropped.
        {{"--", "-tupletype", "RGB"}, {"-tupletype", "RGB"}, "(unset)", 0},
        {{"-tupletype", "X", "--", "--", "-w"}, {"--", "-w"}, "X", 1},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        std::string shown;
        for (const std::string& text : c.arguments)
            shown += text + " ";
        EXPECT_EQ(parsed.exitStatus, -1) << shown << parsed.errors;
        EXPECT_EQ(parsed.errors, "") << shown;
        EXPECT_EQ(parsed.positional, c.positional) << shown;
        EXPECT_EQ(parsed.type, c.type) << shown;
        EXPECT_EQ(parsed.typeGiven, c.typeGiven) << shown;
        EXPECT_EQ(parsed.nameGiven, 0U) << shown;
    }
}

TEST(OptionParser, ExactNamesWinOverPrefixesAndLettersWork) {
    const Parsed parsed = parse({"-w", "12", "--tuplen", "N", "7"});
    EXPECT_EQ(parsed.width, "12");
    EXPECT_EQ(parsed.widthGiven, 1U);
    EXPECT_EQ(parsed.name, "N");
    EXPECT_EQ(parsed.positional, std::vector<std::string>{"7"});
}

TEST(OptionParser, RejectsWhatItCannotParseNamingTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"-colour", "RGB", "3"}, "prog: unrecognized option '-colour'\n"},
        {{"3", "--colour=RGB"}, "prog: unrecognized option '--colour'\n"},
        {{"-=x"}, "prog: unrecognized option '-'\n"},
        {{"---tupletype", "x"}, "prog: unrecognized option '---tupletype'\n"},
        // A one-letter name is that letter alone, not every word it begins.
        {{"-wombat", "7"}, "prog: unrecognized option '-wombat'\n"},
        {{"--wx=7"}, "prog: unrecognized option '--wx'\n"},
        {{"-tuple", "RGB"}, "prog: option '-tuple' is ambiguous: it could be -tupletype, -tuplename\n"},
        {{"-t=RGB"}, "prog: option '-t' is ambiguous: it could be -tupletype, -tuplename\n"},
        {{"3", "255", "-tupletype"}, "prog: option '-tupletype' requires a value\n"},
        {{"--tupl"}, "prog: option '--tupl' is ambiguous: it could be -tupletype, -tuplename\n"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        EXPECT_EQ(parsed.exitStatus, 1) << c.message;
        EXPECT_EQ(parsed.errors, c.message);
    }
}

TEST(OptionParser, AFlagTakesNoValueAndCountsEachTimeGiven) {
    struct Case {
        std::vector<std::string> arguments;
        std::uint32_t flagGiven;
        std::vector<std::string> positional;
        std::string errors;
    };
    const Case cases[] = {
        {{"in.pam"}, 0, {"in.pam"}, ""},
        {{"-hald", "in.pam"}, 1, {"in.pam"}, ""},
        // The word after a flag is an argument, not its value.
        {{"--ha", "-", "-hald"}, 2, {"-"}, ""},
        {{"-hald=1", "in.pam"}, 0, {}, "prog: option '-hald' takes no value\n"},
        {{"--h="}, 0, {}, "prog: option '--h' takes no value\n"},
    };
    for (const Case& c : cases) {
        std::uint32_t flagGiven = 77;  // the parser must store 0 itself
        OptionEntry table[] = {
            {0, "hald", OPT_FLAG, nullptr, &flagGiven, 0},
            {0, nullptr, OPT_END, nullptr, nullptr, 0},
        };
        std::vector<std::string> arguments = c.arguments;
        const Outcome outcome = runParser(table, arguments);
        EXPECT_EQ(outcome.errors, c.errors) << c.arguments[0];
        if (!c.errors.empty()) {
            EXPECT_EQ(outcome.exitStatus, 1);
            continue;
        }
        EXPECT_EQ(flagGiven, c.flagGiven) << c.arguments[0];
        EXPECT_EQ(outcome.positional, c.positional);
    }
}

}  // namespace
