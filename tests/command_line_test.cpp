/*
 * Runs the tuplegen program with whole argument lists and checks its exit status, its standard
 * error and its standard output. Tables of cases drive the tests: argument lists that must be
 * refused, forms that must be accepted, and requests just small enough to pass the limit on
 * tuples. Accepted images are compared with a header and raster computed from the depth and maxval
 * that the case states. The cases share no state, so a new one can be added to a table without
 * regard to its neighbours.
 */
#include "tests/support/expected_image.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// These two lengths sit on either side of the 255-character limit. The parentheses matter: braces
// would ask for a string made of the listed characters, not for a repeat count.
const std::string longest(255, 'L');
const std::string tooLong(256, 'L');

// The arguments exclude the program's name, and the message is the text as the user sees it, with
// escapes such as \n already shown as a backslash and a letter.
struct Rejection {
    std::vector<std::string> arguments;
    std::string message;  // without the "tuplegen: " prefix and the line feed
};

// Several cases break more than one rule, so they pin the order of the checks as well as the
// wording; moving a check in the program changes which message wins. The tuple-count cases lie
// just past the limit where they can: depth 4 with maxval 255 gives 256^4 = 4294967296, one too
// many, and depth 3 with maxval 1625 gives 1626^3 = 4298942376.
TEST(CommandLine, EachRejectionGivesExactlyItsOneMessage) {
    const Rejection cases[] = {
        // The tuple type is tested first, then the argument count.
        {{"-tupletype", tooLong, "3", "2"}, "The tuple type you specified is too long.  Maximum 255 characters."},
        {{"-tupletype", tooLong}, "The tuple type you specified is too long.  Maximum 255 characters."},
        {{"-tupletype", "A\nB", "3", "2"},
         "The tuple type you specified contains a line feed, which the image header cannot hold."},
        {{"-tupletype", "RGB\n"},
         "The tuple type you specified contains a line feed, which the image header cannot hold."},
        {{}, "Need two arguments: depth and maxval."},
        {{"3"}, "Need two arguments: depth and maxval."},
        {{"-tupletype", "RGB", "3"}, "Need two arguments: depth and maxval."},
        {{"3", "2", "1"}, "Only two argumeents allowed: depth and maxval.  You specified 3"},
        {{"0", "0", "0", "0"}, "Only two argumeents allowed: depth and maxval.  You specified 4"},
        // Then depth before maxval, each quoted as typed.
        {{"0", "1"}, "depth argument must be a positive number.  You specified '0'"},
        {{"00", "1"}, "depth argument must be a positive number.  You specified '00'"},
        {{"abc", "1"}, "depth argument must be a positive number.  You specified 'abc'"},
        // A quoted line break is shown, so the message stays one line.
        {{"a\nb", "1"}, "depth argument must be a positive number.  You specified 'a\\nb'"},
        {{"-tup\nx", "1"}, "unrecognized option '-tup\\nx'"},
        {{"0", "0"}, "depth argument must be a positive number.  You specified '0'"},
        {{"0", "70000"}, "depth argument must be a positive number.  You specified '0'"},
        {{"1", "0"}, "maxval argument must be a positive number.  You specified '0'"},
        {{"1", "00"}, "maxval argument must be a positive number.  You specified '00'"},
        {{"1", "x7"}, "maxval argument must be a positive number.  You specified 'x7'"},
        {{"1", "65536"}, "The maxval you specified (65536) is too big.  Maximum is 65535"},
        {{"1", "-1"}, "The maxval you specified (4294967295) is too big.  Maximum is 65535"},
        {{"1", "99999999999"}, "The maxval you specified (2147483647) is too big.  Maximum is 65535"},
        // Then the tuple count, which may not exceed 4294967295.
        {{"2", "65535"},
         "The maxval (65535) and depth (2) you specified result in a larger number of tuples than this program can "
         "handle (roughly 4294967295)"},
        {{"4", "255"},
         "The maxval (255) and depth (4) you specified result in a larger number of tuples than this program can "
         "handle (roughly 4294967295)"},
        {{"3", "1625"},
         "The maxval (1625) and depth (3) you specified result in a larger number of tuples than this program can "
         "handle (roughly 4294967295)"},
        {{"32", "1"},
         "The maxval (1) and depth (32) you specified result in a larger number of tuples than this program can "
         "handle (roughly 4294967295)"},
        {{"21", "2"},
         "The maxval (2) and depth (21) you specified result in a larger number of tuples than this program can "
         "handle (roughly 4294967295)"},
        {{"-1", "1"},
         "The maxval (1) and depth (4294967295) you specified result in a larger number of tuples than this program "
         "can handle (roughly 4294967295)"},
        // Beyond the signed range the depth saturates instead of wrapping to 1.
        {{"4294967297", "1"},
         "The maxval (1) and depth (2147483647) you specified result in a larger number of tuples than this program "
         "can handle (roughly 4294967295)"},
        // The option parser's own errors come before all of these.
        {{"-x", "0"}, "unrecognized option '-x'"},
        {{"3", "2", "-tupletype"}, "option '-tupletype' requires a value"},
        {{"-tupletypes=RGB", "3", "2"}, "unrecognized option '-tupletypes'"},
    };
    for (const Rejection& c : cases) {
        const ProgramResult result = runTuplegen(c.arguments);
        EXPECT_EQ(result.status, 1) << c.message;
        // Comparing the whole of standard error also catches a second message or a progress line,
        // which a search for the text would miss.
        EXPECT_EQ(result.err, "tuplegen: " + c.message + "\n");
        // A refused request must leave no part of a header behind.
        EXPECT_EQ(result.out.size(), 0U) << c.message;
    }
}

// The accepted forms include shortened and double-dash options, options between the arguments, a
// repeated option whose last value counts, a number with a leading blank, a plus sign or trailing
// letters, and "--" before the arguments.
TEST(CommandLine, AcceptedFormsWriteTheImage) {
    // The depth, maxval and tuple type are what the program should have understood, so "3x" is
    // listed with depth 3.
    struct Case {
        std::vector<std::string> arguments;
        unsigned depth;
        unsigned maxval;
        std::string tupletype;
    };
    const Case cases[] = {
        {{"2", "1"}, 2, 1, ""},
        {{"-tupletype", "RGB", "3", "2"}, 3, 2, "RGB"},
        {{"3", "-tup", "RGB", "2"}, 3, 2, "RGB"},
        {{"--tupletype=RGB", "3", "2"}, 3, 2, "RGB"},
        {{"-tupletype", "", "2", "1"}, 2, 1, ""},
        {{"-tupletype", longest, "1", "1"}, 1, 1, longest},
        {{"-tupletype", "A", "-tupletype", "B", "1", "1"}, 1, 1, "B"},
        {{"3x", "1"}, 3, 1, ""},
        {{" +2", "1y"}, 2, 1, ""},
        {{"--", "2", "1"}, 2, 1, ""},
        {{"1", "65535"}, 1, 65535, ""},
        {{"1", "256"}, 1, 256, ""},
        {{"16", "1"}, 16, 1, ""},
    };
    for (const Case& c : cases) {
        // The option goes in front because one case holds "--", after which it would count as a
        // third argument. With progress lines off, standard error must be empty.
        std::vector<std::string> arguments{"-quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult result = runTuplegen(arguments);
        // Index 1 is the case's own first argument, after the added option; it exists because no
        // case here is empty.
        const std::string shown = arguments[1] + " " + arguments.back();
        EXPECT_EQ(result.status, 0) << shown << result.err;
        EXPECT_EQ(result.err, "") << shown;
        // Compared inside EXPECT_TRUE so that a failure prints the arguments and not the image,
        // whose raster reaches 1048576 bytes for depth 16 and maxval 1.
        EXPECT_TRUE(result.out == expectedHeader(c.depth, c.maxval, c.tupletype) + expectedRaster(c.depth, c.maxval))
            << shown;
    }
}

TEST(CommandLine, TheLargestAcceptedRequestsGetPastTheChecks) {
    // Their rows (tens of gigabytes of samples) can't be had here: each must
    // end at the memory request, which names the size, rather than at a
    // command-line rejection. Where the row's size does not even fit the
    // machine's address space (any 32-bit one), it says so before asking.
    struct Case {
        std::uint32_t depth;
        std::uint32_t maxval;
        // The width, (maxval+1)^depth: 65535^2 = 4294836225 for the first case.
        unsigned long long tuples;
    };
    const Case cases[] = {
        {2, 65534, 4294836225ULL}, {4, 254, 4228250625ULL}, {3, 1624, 4291015625ULL},
        {31, 1, 2147483648ULL},    {20, 2, 3486784401ULL},  {3, 1023, 1073741824ULL},
    };
    for (const Case& c : cases) {
        // Each sample takes 4 bytes in memory, so the first case needs 4294836225 * 2 * 4 =
        // 34358689800 bytes.
        const unsigned long long rowBytes = c.tuples * c.depth * 4;  // below 2^64
        // SIZE_MAX is this test's own, so the expectation holds when the test and the program are
        // built for the same pointer width.
        const bool addressable = rowBytes <= SIZE_MAX;
        const std::string shape = std::to_string(c.depth) + " " + std::to_string(c.maxval);
        RunOptions options;
        // The limit of 1 GiB is below the smallest row here, 12884901888 bytes for depth 3 and
        // maxval 1023, so the request fails however much memory the machine has.
        options.addressSpaceLimit = addressable ? 1ULL << 30 : 0;
        const ProgramResult result = runTuplegen({std::to_string(c.depth), std::to_string(c.maxval)}, options);
        EXPECT_EQ(result.status, 1) << shape;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the rest of the message open.
        if (addressable)
            EXPECT_EQ(result.err.rfind("tuplegen: Unable to get " + std::to_string(rowBytes) + " bytes of memory", 0),
                      0U)
                << result.err;
        else
            EXPECT_EQ(result.err, "tuplegen: A row of " + std::to_string(c.tuples) + " tuples of " +
                                      std::to_string(c.depth) +
                                      " samples each is too large for this machine's "
                                      "address space\n");
        // The header must not go out before the row's memory has been obtained.
        EXPECT_EQ(result.out.size(), 0U) << shape;
    }
}

}  // namespace
