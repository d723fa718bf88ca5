#include "imagelib/image_records.h"
#include "lut/cube_text.h"
#include "lut/image_table.h"
#include "lut/lut_layout.h"
#include "lut/lut_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(CubeText, EachFractionIsTheSmallestSixDecimalNumberNotBelowIt) {
    // t millionths is the text: t / 10^6 >= sample / maxval, and one
    // millionth less is below it, multiplied out.
    for (const std::uint32_t maxval : {1U, 2U, 3U, 15U, 32U, 63U, 255U, 1023U, 65535U}) {
        for (std::uint32_t sample = 0; sample <= maxval; ++sample) {
            char text[9] = {};
            cubeFractionText(sample, maxval, text);
            ASSERT_EQ(text[1], '.') << text;
            const std::uint64_t t = static_cast<std::uint64_t>(text[0] - '0') * 1000000 + std::stoull(text + 2);
            ASSERT_GE(t * maxval, std::uint64_t{sample} * 1000000) << sample << " / " << maxval << ": " << text;
            if (t > 0) {
                ASSERT_LT((t - 1) * maxval, std::uint64_t{sample} * 1000000)
                    << sample << " / " << maxval << ": " << text;
            }
        }
    }
}

TEST(CubeText, ANumberReadFromSixDecimalsIsWrittenAsItWas) {
    // (text read, text written)
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0.032258", "0.032258"},
        {"0.123457", "0.123457"},
        {"1", "1.000000"},
        {"0", "0.000000"},
        {"-0.25", "-0.250000"},
        {"1.5", "1.500000"},
        {"12.000001", "12.000001"},
        {"0.1234561", "0.123457"},
        {"-0.0000001", "0.000000"},
        {"2.5e-1", "0.250000"},
        {"1E2", "100.000000"},
        {"0.999999999", "1.000000"},
        {"0.30000000000000004441", "0.300001"},
    };
    for (const auto& c : cases) {
        const std::string in = c.in;
        double value = 0;
        const char* end = parseCubeNumber(in.data(), in.data() + in.size(), &value);
        ASSERT_EQ(end, in.data() + in.size()) << c.in;
        char text[CUBE_VALUE_TEXT_MAX + 1] = {};
        const std::size_t length = cubeValueText(value, text);
        EXPECT_EQ(std::string(text, length), c.out) << c.in;
    }
    for (const char* notanumber : {"", "-", ".", "e5", "1e", "x1", "+.e1"}) {
        double value = 0;
        const std::string in = notanumber;
        const char* end = parseCubeNumber(in.data(), in.data() + in.size(), &value);
        EXPECT_TRUE(end == nullptr || end != in.data() + in.size()) << notanumber;
    }
}

ImageDescription image(std::uint32_t width, std::int32_t height, std::uint32_t depth, std::uint32_t maxval) {
    ImageDescription description{};
    description.recordsize = sizeof description;
    description.width = width;
    description.height = height;
    description.depth = depth;
    description.maxval = maxval;
    return description;
}

TEST(LutLayout, TheShapeOrTheCommandLineNamesTheLayout) {
    struct Case {
        ImageDescription in;
        LutFrom from;
        LutLayoutKind kind;
        std::uint32_t size;
    };
    const Case cases[] = {
        {image(8, 1, 3, 1), LutFrom::Shape, LutLayoutKind::Row, 2},
        {image(27, 1, 1, 2), LutFrom::Shape, LutLayoutKind::Row, 3},
        {image(16777216, 1, 4, 255), LutFrom::Shape, LutLayoutKind::Row, 256},
        {image(8, 8, 3, 255), LutFrom::Shape, LutLayoutKind::Hald, 4},
        {image(27, 27, 2, 65535), LutFrom::Shape, LutLayoutKind::Hald, 9},
        {image(4096, 4096, 3, 255), LutFrom::Shape, LutLayoutKind::Hald, 256},
        {image(256, 16, 3, 255), LutFrom::Shape, LutLayoutKind::Strip, 16},
        {image(4, 2, 3, 255), LutFrom::Shape, LutLayoutKind::Strip, 2},
        {image(64, 64, 3, 15), LutFrom::Row, LutLayoutKind::Row, 16},  // tuplegen 3 15, folded
        {image(8, 64, 3, 3), LutFrom::Row, LutLayoutKind::Row, 8},
        {image(512, 512, 3, 255), LutFrom::Tiles, LutLayoutKind::Tiles, 64},
        {image(512, 512, 3, 255), LutFrom::Hald, LutLayoutKind::Hald, 64},
        {image(1024, 32, 3, 255), LutFrom::Strip, LutLayoutKind::Strip, 32},
    };
    for (const Case& c : cases) {
        const LutLayout layout = imageLayout(c.in, c.from);
        EXPECT_EQ(layout.kind, c.kind) << c.in.width << " x " << c.in.height;
        EXPECT_EQ(layout.size, c.size) << c.in.width << " x " << c.in.height;
    }
}

// Entry (r, g, b) of a layout, at pixel (x, y) as the layout's own statement
// puts it, found again from the pixel.
TEST(LutLayout, EachLayoutPutsEntriesWhereItsStatementSays) {
    const std::uint64_t n = 4;
    for (std::uint64_t b = 0; b < n; ++b)
        for (std::uint64_t g = 0; g < n; ++g)
            for (std::uint64_t r = 0; r < n; ++r) {
                const std::uint64_t entry = r + g * n + b * n * n;
                // Row: pixel r*N^2 + g*N + b of any shape.
                EXPECT_EQ(lutEntryAtPixel({LutLayoutKind::Row, 4, false}, 8, r * 16 + g * 4 + b), entry);
                // Hald, 8 x 8: pixel r + g*N + b*N^2.
                EXPECT_EQ(lutEntryAtPixel({LutLayoutKind::Hald, 4, false}, 8, entry), entry);
                // Strip, 16 x 4: x = b*N + r, y = g; flipped, y = N-1-g.
                EXPECT_EQ(lutEntryAtPixel({LutLayoutKind::Strip, 4, false}, 16, g * 16 + b * 4 + r), entry);
                EXPECT_EQ(lutEntryAtPixel({LutLayoutKind::Strip, 4, true}, 16, (3 - g) * 16 + b * 4 + r), entry);
                // Tiles of s = 2, 8 x 8: tile b at column b mod 2, row b div 2.
                const std::uint64_t x = b % 2 * 4 + r;
                const std::uint64_t y = b / 2 * 4 + g;
                EXPECT_EQ(lutEntryAtPixel({LutLayoutKind::Tiles, 4, false}, 8, y * 8 + x), entry);
                EXPECT_EQ(lutEntryAtPixel({LutLayoutKind::Tiles, 4, true}, 8, (7 - y) * 8 + x), entry);
            }
}

TEST(Interpolation, ALinearTableGivesItsOwnValueEverywhere) {
    // v = (0.1 + 0.5 r + 0.25 g + 0.125 b, ...) on a table of 3 a side: any
    // tetrahedral blend of a linear map's corners is the map itself.
    LutTable table;
    table.size = 3;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) {
                table.values.push_back(0.1 + 0.5 * r + 0.25 * g + 0.125 * b);
                table.values.push_back(0.2 * g);
                table.values.push_back(1.0 - 0.3 * b + 0.05 * r);
            }
    const double points[][3] = {{0.2, 0.7, 0.4}, {0.9, 0.1, 0.5}, {0.3, 0.3, 0.9}, {0.6, 0.6, 0.6}, {0, 1, 0.25}};
    for (const auto& p : points) {
        const std::uint32_t cell[3] = {1, 0, 1};
        double out[3];
        interpolateTetrahedral(table, cell, p, out);
        const double r = 1 + p[0], g = p[1], b = 1 + p[2];
        EXPECT_NEAR(out[0], 0.1 + 0.5 * r + 0.25 * g + 0.125 * b, 1e-12);
        EXPECT_NEAR(out[1], 0.2 * g, 1e-12);
        EXPECT_NEAR(out[2], 1.0 - 0.3 * b + 0.05 * r, 1e-12);
    }
}

}  // namespace
