#include "generator/driver.h"
#include "generator/permute_higher_planes.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/captured_fd.h"
#include "tests/support/expected_image.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

ImageDescription describe(std::uint32_t depth, std::uint32_t maxval) {
    return describeImage(GeneratorArgs{depth, maxval, ""}, stdout);
}

struct Enumeration {
    std::uint32_t column = 0;
    std::vector<unsigned> nextplanes;  // from the progress messages, in order
};

// Runs the enumeration over a row whose samples all hold `leftover`, with
// a working tuple of garbage, and collects the progress messages.
Enumeration enumerate(const ImageDescription& description, TupleRow row, Sample leftover) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(description.width) * description.depth; ++i)
        row.samples[i] = leftover;
    std::vector<Sample> prefix(description.depth, 0xBADBAD);

    // Gathered, as tuplegen has them.
    pm_startmessages("tuplegen", false);
    pm_gathermessages();
    CapturedFd errors(STDERR_FILENO);
    Enumeration result;
    permuteHigherPlanes(&description, 0, row, &result.column, prefix.data());
    pm_flushmessages();

    std::istringstream lines(errors.finish());
    std::string line;
    const std::string lead = "tuplegen: permuteHigherPlanes() called for nextplane=";
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.substr(0, lead.size()), lead);
        result.nextplanes.push_back(static_cast<unsigned>(std::stoul(line.substr(lead.size()))));
    }
    return result;
}

struct Shape {
    std::uint32_t depth;
    std::uint32_t maxval;
};

class EnumerationShapes : public testing::TestWithParam<Shape> {};

TEST_P(EnumerationShapes, EveryTupleIsItsColumnInBaseMaxvalPlusOne) {
    const auto [depth, maxval] = GetParam();
    const ImageDescription description = describe(depth, maxval);
    TupleRow row = pnm_allocpamrow(&description);

    const Enumeration result = enumerate(description, row, 0xFFFFFFFF);

    EXPECT_EQ(result.column, description.width);
    // One call for each plane k and each combination of the planes below it.
    EXPECT_EQ(result.nextplanes.size(), (expectedWidth(depth, maxval) - 1) / maxval);
    for (std::uint32_t column = 0; column < description.width; ++column)
        for (std::uint32_t plane = 0; plane < depth; ++plane)
            ASSERT_EQ(row[column][plane], expectedSample(column, plane, depth, maxval))
                << "column " << column << " plane " << plane;
    pm_freerow(row);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EnumerationShapes,
                         testing::Values(Shape{1, 3}, Shape{1, 65535}, Shape{2, 1}, Shape{2, 2}, Shape{3, 2},
                                         Shape{3, 1}, Shape{5, 2}, Shape{4, 15}, Shape{2, 300}, Shape{16, 1},
                                         Shape{3, 12}, Shape{5, 15}, Shape{6, 8}, Shape{7, 7}, Shape{9, 2},
                                         Shape{12, 2}, Shape{20, 1}),
                         [](const testing::TestParamInfo<Shape>& shape) {
                             return "depth" + std::to_string(shape.param.depth) + "_maxval" +
                                    std::to_string(shape.param.maxval);
                         });

TEST(Enumeration, ReportsEachCallDepthFirst) {
    struct Case {
        Shape shape;
        std::vector<unsigned> nextplanes;
    };
    const Case cases[] = {
        {{1, 3}, {0}},
        {{2, 1}, {0, 1, 1}},
        {{3, 1}, {0, 1, 2, 2, 1, 2, 2}},
        {{3, 2}, {0, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        const ImageDescription description = describe(c.shape.depth, c.shape.maxval);
        TupleRow row = pnm_allocpamrow(&description);
        EXPECT_EQ(enumerate(description, row, 7).nextplanes, c.nextplanes)
            << "depth " << c.shape.depth << " maxval " << c.shape.maxval;
        pm_freerow(row);
    }
}

TEST(Enumeration, FillsOnlyTheColumnsFromTheCounterOnward) {
    // A call for the last plane with the counter at 4 fills columns 4 to 7
    // from the fixed planes and leaves the rest of the row alone.
    const ImageDescription description = describe(3, 3);
    TupleRow row = pnm_allocpamrow(&description);
    for (std::size_t i = 0; i < 64 * 3; ++i)
        row.samples[i] = 99;
    Sample prefix[3] = {2, 1, 99};
    std::uint32_t column = 4;

    pm_startmessages("tuplegen", true);
    permuteHigherPlanes(&description, 2, row, &column, prefix);

    EXPECT_EQ(column, 8U);
    for (std::uint32_t c = 0; c < 64; ++c) {
        const bool filled = c >= 4 && c < 8;
        EXPECT_EQ(row[c][0], filled ? 2U : 99U) << c;
        EXPECT_EQ(row[c][1], filled ? 1U : 99U) << c;
        EXPECT_EQ(row[c][2], filled ? c - 4 : 99U) << c;
    }
    pm_freerow(row);
}

TEST(Enumeration, TheCallsForTheLastPlanesFillTheirTuplesAtEveryDepth) {
    // Each depth from 1 to 31, each call for the last two planes and for
    // every plane whose call writes at most 2^13 tuples, one after another
    // with other fixed planes: the writers that take over from the
    // recursion near the last plane, or copy a block of the last planes,
    // must fill each call's tuples alone, whatever came before. Maxvals odd
    // and even, below, at and above a group of 8 tuples, and 16-bit. A call
    // alone needs a row of (maxval+1)^(depth-nextplane) tuples, which the
    // whole image of 31 planes and maxval 300 could never have.
    pm_startmessages("tuplegen", true);
    for (std::uint32_t depth = 1; depth <= 31; ++depth) {
        for (const std::uint32_t maxval : {1U, 2U, 6U, 7U, 12U, 300U}) {
            const std::uint32_t count = maxval + 1;
            std::uint32_t lowest = depth >= 2 ? depth - 2 : 0;
            while (lowest > 0 && expectedWidth(depth - lowest + 1, maxval) <= 8192)
                --lowest;
            for (std::uint32_t nextplane = lowest; nextplane < depth; ++nextplane) {
                const auto tuples = static_cast<std::uint32_t>(expectedWidth(depth - nextplane, maxval));
                std::vector<Sample> samples(static_cast<std::size_t>(tuples + 2) * depth, 0xFEEDU);
                // One spare tuple on each side shows a write outside the call's own.
                TupleRow row{samples.data(), depth};
                std::vector<Sample> prefix(depth, 0xBADU);
                for (std::uint32_t plane = 0; plane < nextplane; ++plane)
                    prefix[plane] = (plane * 37 + nextplane + 5) % count;  // no two planes or calls alike
                std::uint32_t column = 1;
                const ImageDescription description = describe(depth, maxval);
                permuteHigherPlanes(&description, nextplane, row, &column, prefix.data());

                const std::string where = "depth " + std::to_string(depth) + " maxval " + std::to_string(maxval) +
                                          " nextplane " + std::to_string(nextplane);
                EXPECT_EQ(column, tuples + 1) << where;
                for (std::uint32_t plane = 0; plane < depth; ++plane) {
                    ASSERT_EQ(row[0][plane], 0xFEEDU) << where;
                    ASSERT_EQ(row[tuples + 1][plane], 0xFEEDU) << where;
                }
                // The fixed planes as given; the planes from nextplane on
                // count in base maxval+1 from all zeros.
                for (std::uint32_t c = 0; c < tuples; ++c) {
                    for (std::uint32_t plane = 0; plane < depth; ++plane) {
                        const std::uint32_t expected = plane < nextplane ? (plane * 37 + nextplane + 5) % count
                                                                         : expectedSample(c, plane, depth, maxval);
                        ASSERT_EQ(row[c + 1][plane], expected) << where << " tuple " << c << " plane " << plane;
                    }
                }
            }
        }
    }
}

TEST(Enumeration, ADepthWithoutAWriterIsAnInternalErrorNotAStrayRead) {
    // The command line accepts depths 1 to 31 only; a call with any other
    // depth stops before it writes a sample.
    struct Case {
        std::uint32_t depth;
        std::string message;
    };
    const Case cases[] = {
        {0, "tuplegen: INTERNAL ERROR: no tuple finisher for depth 0\n"},
        {32, "tuplegen: INTERNAL ERROR: no tuple finisher for depth 32\n"},
        {40, "tuplegen: INTERNAL ERROR: no tuple finisher for depth 40\n"},
    };
    for (const Case& c : cases) {
        ImageDescription description = describe(1, 1);
        description.depth = c.depth;
        std::vector<Sample> samples(64, 0xFEEDU);
        TupleRow row{samples.data(), c.depth};
        std::vector<Sample> prefix(c.depth + 1, 0);
        std::uint32_t column = 0;
        pm_startmessages("tuplegen", true);
        CapturedFd errors(STDERR_FILENO);
        int status = -1;
        try {
            permuteHigherPlanes(&description, 0, row, &column, prefix.data());
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
        pm_flushmessages();
        EXPECT_EQ(errors.finish(), c.message);
        EXPECT_EQ(status, 1) << c.depth;
        EXPECT_EQ(column, 0U) << c.depth;
        for (const Sample sample : samples)
            ASSERT_EQ(sample, 0xFEEDU) << c.depth;
    }
}

}  // namespace
