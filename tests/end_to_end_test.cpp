#include "tests/support/expected_image.h"
#include "tests/support/expected_messages.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(EndToEnd, TheSmallestImageAndItsMessages) {
    const ProgramResult result = runTuplegen({"2", "1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nENDHDR\n"
                                      "\x00\x00\x00\x01\x01\x00\x01\x01",
                                      52));
    EXPECT_EQ(result.err, progressLines({0, 1, 1}));
}

TEST(EndToEnd, ThreePlanesOfThreeValues) {
    const ProgramResult result = runTuplegen({"-tupletype", "RGB", "3", "2"});
    const std::string header = "P7\nWIDTH 27\nHEIGHT 1\nDEPTH 3\nMAXVAL 2\nTUPLTYPE RGB\nENDHDR\n";
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(result.out.size(), header.size() + 27 * 3);
    EXPECT_EQ(result.out.substr(0, header.size()), header);
    EXPECT_EQ(result.out.substr(header.size() + 5 * 3, 3), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(result.out.substr(header.size() + 26 * 3, 3), "\x02\x02\x02");
    EXPECT_EQ(result.err, progressLines({0, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2}));
}

TEST(EndToEnd, EveryByteValueGoesOutUnchanged) {
    const ProgramResult result = runTuplegen({"-quiet", "1", "255"});
    std::string raster;
    for (int value = 0; value < 256; ++value)
        raster += static_cast<char>(value);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expectedHeader(1, 255) + raster);
}

TEST(EndToEnd, AManyBufferImageWithAllItsMessages) {
    // 262144 tuples of 2-byte samples: the raster spans many writes, and the
    // 4161 messages more than one gathered block.
    const ProgramResult result = runTuplegen({"3", "63"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == expectedHeader(3, 63) + expectedRaster(3, 63));
    // Plane 0 once; then for each of its 64 values, plane 1 once and plane 2
    // once for each value of plane 1.
    std::vector<unsigned> nextplanes{0};
    for (unsigned first = 0; first < 64; ++first) {
        nextplanes.push_back(1);
        nextplanes.insert(nextplanes.end(), 64, 2);
    }
    EXPECT_EQ(result.err, progressLines(nextplanes));
}

TEST(EndToEnd, MessagesThatFillTheirBufferUnevenlyComeOutWhole) {
    // 13 planes of 3 values: 797,161 progress lines of 55 and 56 bytes,
    // whose gathered blocks end on every kind of line that does not fit the
    // buffer's rest, beside 20 MB of raster.
    const ProgramResult result = runTuplegen({"13", "2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.out == expectedHeader(13, 2) + expectedRaster(13, 2)) << result.out.size() << " bytes";
    EXPECT_TRUE(result.err == expectedProgress(13, 2)) << result.err.size() << " bytes of messages";
}

TEST(EndToEnd, ProgressLinesComeInTheOrderOfTheCalls) {
    // The shapes whose calls are reported each by its own writer: the last
    // planes' finisher, a whole image in one block (7 planes of two values:
    // 127 lines), the block writer's lists, and the recursion above them.
    struct Case {
        std::vector<std::string> arguments;
        unsigned depth;
        unsigned maxval;
        std::size_t lines;  // ((maxval+1)^depth - 1) / maxval
    };
    const Case cases[] = {
        {{"7", "1"}, 7, 1, 127},   {{"8", "1"}, 8, 1, 255}, {{"9", "3"}, 9, 3, 87381},
        {{"6", "7"}, 6, 7, 37449}, {{"4", "5"}, 4, 5, 259}, {{"14", "1"}, 14, 1, 16383},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runTuplegen(c.arguments);
        EXPECT_EQ(result.status, 0) << c.depth << " " << c.maxval;
        EXPECT_EQ(static_cast<std::size_t>(std::count(result.err.begin(), result.err.end(), '\n')), c.lines)
            << c.depth << " " << c.maxval;
        EXPECT_TRUE(result.err == expectedProgress(c.depth, c.maxval)) << c.depth << " " << c.maxval;
    }
}

TEST(EndToEnd, ARowOfOneAndAHalfGigabytesComesOutRight) {
    // 196,042,001 tuples of two 16-bit samples: a 1.5 GiB row, as large as a
    // 32-bit machine's address space holds with room to spare, and 784 MB of
    // raster; checked at the edges of the planes' runs.
    const ProgramResult result = runTuplegen({"-quiet", "2", "14000"});
    const std::string header = expectedHeader(2, 14000);
    const std::uint64_t width = expectedWidth(2, 14000);
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.out.size(), header.size() + width * 2 * 2);
    EXPECT_EQ(result.out.substr(0, header.size()), header);
    const std::vector<std::uint64_t> columns{0, 1, 14000, 14001, 98000000, width / 2, width - 2, width - 1};
    for (const std::uint64_t column : columns) {
        for (unsigned plane = 0; plane < 2; ++plane) {
            const std::size_t at = header.size() + static_cast<std::size_t>(column * 2 + plane) * 2;
            const unsigned sample =
                static_cast<unsigned char>(result.out[at]) * 256U + static_cast<unsigned char>(result.out[at + 1]);
            EXPECT_EQ(sample, expectedSample(column, plane, 2, 14000)) << "column " << column << " plane " << plane;
        }
    }
}

TEST(EndToEnd, QuietDropsProgressButNotErrors) {
    // Whole or shortened, with one dash or two.
    for (const std::string quiet : {"-quiet", "--quiet", "-q", "--q", "-qui"}) {
        const ProgramResult result = runTuplegen({quiet, "2", "1"});
        EXPECT_EQ(result.status, 0) << quiet;
        EXPECT_EQ(result.err, "") << quiet;
        EXPECT_EQ(result.out, expectedHeader(2, 1) + expectedRaster(2, 1)) << quiet;
    }
    // Longer than the name is another option; a lone dash is an argument.
    EXPECT_EQ(runTuplegen({"-quieter", "2", "1"}).err, "tuplegen: unrecognized option '-quieter'\n");
    EXPECT_EQ(runTuplegen({"-q", "-", "1"}).err,
              "tuplegen: depth argument must be a positive number.  You specified '-'\n");
    const ProgramResult rejected = runTuplegen({"0", "1", "-quiet"});
    EXPECT_EQ(rejected.status, 1);
    EXPECT_EQ(rejected.err, "tuplegen: depth argument must be a positive number.  You specified '0'\n");
    // After "--" it is an argument like any other.
    EXPECT_EQ(runTuplegen({"--", "-quiet", "2", "1"}).err,
              "tuplegen: Only two argumeents allowed: depth and maxval.  You specified 3\n");
}

TEST(EndToEnd, HelpAndVersionAnswerOnStandardOutput) {
    for (const std::string option : {"-help", "--help", "-h", "--he"}) {
        const ProgramResult result = runTuplegen({"0", option, "-bogus"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("Usage: tuplegen [-tupletype TEXT] [-quiet] DEPTH MAXVAL\n", 0), 0U) << result.out;
        for (const char* part : {"DEPTH", "MAXVAL", "-tupletype", "-quiet", "-help", "-version", "Example"})
            EXPECT_NE(result.out.find(part), std::string::npos) << part;
        // The text ends with its last line whole: a line feed after text.
        ASSERT_GE(result.out.size(), 2U);
        EXPECT_EQ(result.out.back(), '\n');
        EXPECT_NE(result.out[result.out.size() - 2], '\n');
    }
    for (const std::string option : {"-version", "--version", "-v", "--ver", "-vers"}) {
        const ProgramResult result = runTuplegen({option});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("tuplegen ", 0), 0U);
        EXPECT_GT(result.out.size(), 10U);
        EXPECT_EQ(result.out.back(), '\n');
        EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
    }
}

TEST(EndToEnd, HelpStatesTheLimitsThatTheProgramHolds) {
    // Each limit read from -help's text: the PAM format's maxval range, and
    // at each end of every stated range the program accepts what is inside
    // and refuses the next value outside.
    const std::string help = runTuplegen({"-help"}).out;
    // The digits that follow the words, which a line of the text holds.
    const auto numberAfter = [&help](const std::string& words) {
        const std::size_t at = help.find(words);
        EXPECT_NE(at, std::string::npos) << words << " in " << help;
        const std::size_t start = at == std::string::npos ? help.size() : at + words.size();
        const std::size_t end = help.find_first_not_of("0123456789", start);
        return help.substr(start, end - start);
    };
    const std::string lowest = numberAfter("largest sample value, ");
    const std::string highest = numberAfter("largest sample value, " + lowest + " to ");
    EXPECT_EQ(lowest, "1");
    EXPECT_EQ(highest, "65535");
    const std::string planes = numberAfter("planes (samples in each pixel), at least ");
    const std::string longest = numberAfter("tuple type for the header, such as RGB (at most ");
    ASSERT_FALSE(lowest.empty() || highest.empty() || planes.empty() || longest.empty()) << help;
    const auto plus = [](const std::string& number, int step) { return std::to_string(std::stol(number) + step); };
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"1", lowest}, 0},
        {{"1", plus(lowest, -1)}, 1},
        {{"1", highest}, 0},
        {{"1", plus(highest, 1)}, 1},
        {{planes, "1"}, 0},
        {{plus(planes, -1), "1"}, 1},
        {{"-tupletype", std::string(std::stoul(longest), 'T'), "1", "1"}, 0},
        {{"-tupletype", std::string(std::stoul(longest) + 1, 'T'), "1", "1"}, 1},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runTuplegen(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments.back() << ": " << result.err;
    }
}

TEST(EndToEnd, VersionNamesTheProgramAndMessagesTheNameItRanUnder) {
    // Through a link named tg: -version gives the program's own name, and a
    // message the name it was started by.
    char folder[] = "/tmp/tuplegen-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/tg";
    ASSERT_EQ(symlink(tuplegenBinary(), link.c_str()), 0);
    // The longest name a file can have (255 bytes) prefixes messages whole.
    const std::string longName(255, 'n');
    const std::string longLink = std::string(folder) + "/" + longName;
    ASSERT_EQ(symlink(tuplegenBinary(), longLink.c_str()), 0);
    const ProgramResult version = runShell("'" + link + "' -version");
    const ProgramResult rejected = runShell("'" + link + "' 0 1");
    const ProgramResult longRejected = runShell("'" + longLink + "' 0 1");
    unlink(link.c_str());
    unlink(longLink.c_str());
    rmdir(folder);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tuplegen " TUPLEGEN_VERSION "\n");
    EXPECT_EQ(rejected.status, 1);
    EXPECT_EQ(rejected.err, "tg: depth argument must be a positive number.  You specified '0'\n");
    EXPECT_EQ(longRejected.status, 1);
    EXPECT_EQ(longRejected.err, longName + ": depth argument must be a positive number.  You specified '0'\n");
}

TEST(EndToEnd, LinkedNamesOfEveryLengthBeginEveryProgressLine) {
    // 11 planes reach nextplane=10: with an 81-byte name, lines of 128 and
    // 129 bytes.
    char folder[] = "/tmp/tuplegen-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const std::size_t length : {1U, 80U, 81U, 200U, 255U}) {
        const std::string name(length, 'n');
        const std::string link = std::string(folder) + "/" + name;
        ASSERT_EQ(symlink(tuplegenBinary(), link.c_str()), 0);
        const ProgramResult result = runShell("'" + link + "' 11 1");
        unlink(link.c_str());
        std::string expected;
        const std::string lines = expectedProgress(11, 1);
        for (std::size_t start = 0; start < lines.size();) {
            const std::size_t end = lines.find('\n', start) + 1;
            const std::size_t named = std::string("tuplegen").size();
            expected += name + lines.substr(start + named, end - start - named);
            start = end;
        }
        EXPECT_EQ(result.status, 0) << length;
        EXPECT_TRUE(result.err == expected) << "a name of " << length << " bytes";
    }
    rmdir(folder);
}

TEST(EndToEnd, ACommonOptionGivenAValueIsRefused) {
    for (const std::string option : {"-quiet=1", "--q=", "-help=x", "--version=2"}) {
        const ProgramResult result = runTuplegen({option, "2", "1"});
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err, "tuplegen: option '" + option.substr(0, option.find('=')) + "' takes no value\n");
        EXPECT_EQ(result.out.size(), 0U) << option;
    }
}

TEST(EndToEnd, AFailedWriteOfHelpOrVersionIsNeverReportedAsSuccess) {
    // The image's own failed writes are in the faults tests.
    struct Case {
        std::vector<std::string> arguments;
        OutputTarget target;
        std::string message;
    };
    const Case cases[] = {
        {{"-help"}, OutputTarget::DevFull, "Error writing to standard output: No space left on device"},
        {{"-version"}, OutputTarget::Closed, "Error writing to standard output: Bad file descriptor"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runTuplegen(c.arguments, {.target = c.target});
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, "tuplegen: " + c.message + "\n");
    }
}

}  // namespace
