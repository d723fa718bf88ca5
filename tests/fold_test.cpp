#include "fold/cube.h"
#include "fold/fold_shape.h"
#include "fold/hald.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

TEST(FoldShape, SquaresTwiceSquaresAndTheNearestExactShape) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint64_t columns;
        std::uint64_t rows;
    };
    const Case cases[] = {
        {1, 1, 1, 1},
        {2, 1, 2, 1},                    // twice the square 1
        {7, 1, 7, 1},                    // a prime: one row
        {12, 1, 4, 3},                   // neither: 3 is the largest divisor up to its root
        {72, 1, 12, 6},                  // twice the square 36, though 8 divides 72 too (9 x 8)
        {8, 9, 12, 6},                   // the same count from two sides
        {75, 1, 15, 5},                  // 3 * 5^2: the prime's square is two factors of 5
        {5, 2, 5, 2},                    // 2 is a factor of the height
        {2, 5, 5, 2},                    // and of the width
        {27, 1, 9, 3},                   // tuplegen 3 2
        {4096, 1, 64, 64},               // tuplegen 3 15
        {2097152, 1, 2048, 1024},        // tuplegen 3 127: 2^21
        {16777216, 1, 4096, 4096},       // tuplegen 3 255
        {4096, 4096, 4096, 4096},        // folded again, the same
        {4294967295, 1, 65537, 65535},   // 3 * 5 * 17 * 257 * 65537
        {65536, 65536, 65536, 65536},    // a square past 32 bits
        {6, 35, 15, 14},                 // 210: 14 from factors of both
        {4294967291, 1, 4294967291, 1},  // the largest 32-bit prime
        // Two large primes: the count's divisors are 1, each prime and
        // itself, and the nearest shape is the image's own.
        {4294967291, 2147483629, 4294967291, 2147483629},
        {2147483629, 4294967291, 4294967291, 2147483629},
        {4294967295, 2147483647, 4294967295, 2147483647},  // 2^31 - 1 is prime
        // 3^3 * 5^2 * 17^2 * 257^2: rows 5^2 * 17 * 257, from factors that
        // neither side holds alone.
        {65535, 65535 * 3, 117963, 109225},
    };
    for (const Case& c : cases) {
        const FoldShape shape = foldShape(c.width, c.height);
        EXPECT_EQ(shape.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(shape.rows, c.rows) << c.width << " x " << c.height;
    }
}

TEST(Hald, TheLevelIsTheRootOfTheEntriesASide) {
    struct Case {
        std::uint32_t maxval;
        std::uint32_t level;
    };
    const Case cases[] = {{1, 0},  {2, 0},    {3, 2},   {8, 3},     {14, 0},    {15, 4},
                          {63, 8}, {255, 16}, {256, 0}, {1599, 40}, {65534, 0}, {65535, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(haldLevel(c.maxval), c.level) << c.maxval;
}

TEST(Cube, ValuesAreWrittenAsPrintfWritesSixDecimals) {
    // Odd maxvals have no exact halves at the seventh decimal, where
    // printf's rounding of the nearest double and exact rounding could
    // differ; 65535 is the widest sample.
    for (const std::uint32_t maxval : {1U, 3U, 15U, 63U, 255U, 1023U, 65535U}) {
        for (std::uint32_t sample = 0; sample <= maxval; ++sample) {
            char want[16];
            std::snprintf(want, sizeof want, "%.6f", static_cast<double>(sample) / maxval);
            char got[9] = {};
            cubeValueText(sample, maxval, got);
            ASSERT_EQ(std::string(got, 8), want) << sample << " / " << maxval;
        }
    }
    // An exact half goes to the even neighbour: 1/128 = 0.0078125.
    char half[9] = {};
    cubeValueText(1, 128, half);
    EXPECT_EQ(std::string(half, 8), "0.007812");
    cubeValueText(3, 128, half);  // 0.0234375
    EXPECT_EQ(std::string(half, 8), "0.023438");
}

// The record that pnm_readpaminit would give for an image of this shape.
ImageDescription image(std::uint32_t width, std::int32_t height, std::uint32_t depth, std::uint32_t maxval) {
    ImageDescription description{};
    description.recordsize = sizeof description;
    description.width = width;
    description.height = height;
    description.depth = depth;
    description.maxval = maxval;
    return description;
}

TEST(Cube, TheShapeTellsARowFromAHaldImage) {
    struct Case {
        ImageDescription in;
        CubeSource source;
        std::uint32_t size;
    };
    const Case cases[] = {
        {image(8, 1, 3, 1), CubeSource::Row, 2},
        {image(27, 1, 3, 2), CubeSource::Row, 3},
        {image(16777216, 1, 3, 255), CubeSource::Row, 256},
        {image(8, 8, 3, 255), CubeSource::Hald, 4},
        {image(27, 27, 3, 65535), CubeSource::Hald, 9},
        {image(4096, 4096, 3, 255), CubeSource::Hald, 256},
    };
    for (const Case& c : cases) {
        // (The shapes it refuses, with their messages, are in fold_test.py.)
        const CubeForm form = cubeForm(c.in);
        EXPECT_EQ(form.source, c.source) << c.in.width << " x " << c.in.height;
        EXPECT_EQ(form.size, c.size) << c.in.width << " x " << c.in.height;
    }
}

}  // namespace
