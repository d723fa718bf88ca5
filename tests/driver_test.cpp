/*
 * Checks how describeImage turns the depth, maxval and tuple type into the record that describes
 * the image. A table covers the computed fields, and a second test covers the tuple type's length
 * limits. No image is written: stdout is passed just to see the same pointer come back.
 */
#include "generator/driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The width is (maxval+1)^depth, so depth 3 and maxval 2 give 27. Samples take 8 bits up to maxval
// 255 and 16 from 256.
TEST(ImageDescription, DescribesTheOneRowOfEveryTuple) {
    struct Case {
        std::uint32_t depth;
        std::uint32_t maxval;
        std::uint32_t width;
        std::int32_t samplebits;
    };
    const Case cases[] = {
        {2, 1, 4, 8},
        {1, 3, 4, 8},
        {1, 255, 256, 8},
        {1, 256, 257, 16},
        {1, 65535, 65536, 16},
        {3, 2, 27, 8},
        {2, 65534, 4294836225U, 16},
        {31, 1, 2147483648U, 8},
    };
    for (const Case& c : cases) {
        const ImageDescription d = describeImage(GeneratorArgs{c.depth, c.maxval, "RGB"}, stdout);
        EXPECT_EQ(d.recordsize, static_cast<std::int32_t>(sizeof(ImageDescription)));
        EXPECT_EQ(d.filledsize, d.recordsize);
        EXPECT_EQ(d.stream, stdout);
        EXPECT_EQ(d.formatcode, 0x5037);  // 'P' * 256 + '7'
        EXPECT_EQ(d.plain, 0);
        EXPECT_EQ(d.height, 1);
        EXPECT_EQ(d.width, c.width) << c.depth << " " << c.maxval;
        EXPECT_EQ(d.depth, c.depth);
        EXPECT_EQ(d.maxval, c.maxval);
        EXPECT_EQ(d.samplebits, c.samplebits) << c.maxval;
        EXPECT_STREQ(d.tupletype, "RGB");
    }
}

TEST(ImageDescription, HoldsALongestTupleTypeWithItsTerminatorInTheLastByte) {
    const std::string longest(255, 'T');
    const ImageDescription d = describeImage(GeneratorArgs{1, 1, longest.c_str()}, stdout);
    // The explicit length keeps this read within the array even if the terminator is missing.
    EXPECT_EQ(std::string(d.tupletype, 255), longest);
    EXPECT_EQ(d.tupletype[255], '\0');
    EXPECT_STREQ(describeImage(GeneratorArgs{1, 1, ""}, stdout).tupletype, "");
}

}  // namespace
