#include "fold/fold_shape.h"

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

}  // namespace
