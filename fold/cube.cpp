/*
 * Turns a three-plane image into .cube text. cubeForm decides whether the image is taken and how
 * many entries a side the table has; writeCube relies on that verdict and checks no shape itself.
 * It has cubeValueText render every possible sample value once, then reads the raster block by
 * block and assembles lines of fixed length by copying those texts, so no number is formatted per
 * tuple.
 */
#include "fold/cube.h"

#include "fold/tuple_blocks.h"
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Bytes of one value's text, and of a line: three values, two spaces, a
// line feed.
constexpr std::size_t VALUE_BYTES = 8;
constexpr std::size_t LINE_BYTES = 3 * VALUE_BYTES + 3;

// The edge L of a Hald image of L^3 x L^3, or 0 when side is no cube of a
// level from 2.
std::uint32_t haldEdgeLevel(std::uint64_t side) {
    // The 64-bit level keeps the product from wrapping, and the search stops at the first cube
    // above side, at most some 1600 steps for a 32-bit width. A side of 512 gives 8; a side of 1
    // gives 0.
    for (std::uint64_t level = 2; level * level * level <= side; ++level)
        if (level * level * level == side)
            return static_cast<std::uint32_t>(level);
    return 0;
}

}  // namespace

CubeForm cubeForm(const ImageDescription& in) {
    if (in.depth != 3)
        pm_error("-cube takes an image of depth 3 (red, green, blue); this one has depth %u", in.depth);
    const std::uint64_t entries = static_cast<std::uint64_t>(in.maxval) + 1;
    if (in.height == 1 && in.width == entries * entries * entries) {
        if (entries > CUBE_SIZE_MAX)
            pm_error("-cube makes tables of 2 to %u entries a side; this row (tuplegen 3 %u) has %llu", CUBE_SIZE_MAX,
                     in.maxval, static_cast<unsigned long long>(entries));
        return {CubeSource::Row, static_cast<std::uint32_t>(entries)};
    }
    const std::uint32_t level = static_cast<std::uint64_t>(in.height) == in.width ? haldEdgeLevel(in.width) : 0;
    if (level == 0)
        pm_error(
            "-cube takes tuplegen's row (1 high and (maxval+1)^3 wide) or a Hald image (L^3 x L^3, such as "
            "512 x 512); this image is %u x %d with maxval %u",
            in.width, in.height, in.maxval);
    if (level * level > CUBE_SIZE_MAX)
        pm_error("-cube makes tables of 2 to %u entries a side; this Hald image (level %u) has %u", CUBE_SIZE_MAX,
                 level, level * level);
    // A Hald image of level L has L^3 x L^3 = (L^2)^3 tuples, hence the table's edge of L^2: 512 x
    // 512 is level 8, 262144 tuples, 64 entries a side. Level 16 is the last that fits, with 256.
    return {CubeSource::Hald, level * level};
}

void cubeValueText(std::uint32_t sample, std::uint32_t maxval, char* text) {
    const std::uint64_t scaled = static_cast<std::uint64_t>(sample) * 1000000;
    std::uint64_t millionths = scaled / maxval;
    const std::uint64_t rest = scaled % maxval;
    // Comparing twice the remainder with maxval rounds without floating point. For 1 / 255 the
    // quotient is 3921 and the rest 145; 290 exceeds 255, so the text is 0.003922. For 1 / 128 the
    // rest is exactly half and 7812 is even, so it stays 0.007812.
    if (2 * rest > maxval || (2 * rest == maxval && millionths % 2 == 1))
        ++millionths;
    // This is one digit only because sample is at most maxval: equality gives 1000000 millionths
    // and so '1', anything less '0' or a value rounded up to 1.
    text[0] = static_cast<char>('0' + millionths / 1000000);
    text[1] = '.';
    std::uint64_t fraction = millionths % 1000000;
    // Filling from the right keeps the leading zeros of the fraction. No terminator is written, so
    // the text takes exactly VALUE_BYTES.
    for (int digit = 7; digit >= 2; --digit) {
        text[digit] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
}

void writeCube(const ImageDescription& in, CubeForm form, std::FILE* stream) {
    imageOutputStart(stream);
    char heading[32];
    const int length = std::snprintf(heading, sizeof heading, "LUT_3D_SIZE %u\n", form.size);
    imageOutputAppend(heading, static_cast<std::size_t>(length));

    // Each sample value's text, made once.
    std::vector<char> texts((static_cast<std::size_t>(in.maxval) + 1) * VALUE_BYTES);
    for (std::uint32_t sample = 0; sample <= in.maxval; ++sample)
        cubeValueText(sample, in.maxval, &texts[sample * VALUE_BYTES]);

    // The row holds red in its last plane, a Hald image in its first.
    const std::size_t first = form.source == CubeSource::Row ? 2 : 0;
    const std::size_t last = 2 - first;
    const bool wide = in.maxval > 255;
    static unsigned char block[TUPLE_BLOCK_BYTES];
    // Counts tuples, not bytes: three samples of one or two bytes each. readTupleBlock gets its
    // address, and the loop ends only when that call has brought it down to zero.
    std::uint64_t remaining = pnm_rasterbytes(&in) / (wide ? 6 : 3);
    while (remaining > 0) {
        const std::size_t count = readTupleBlock(in, block, &remaining);
        std::size_t room = 0;
        char* line = reinterpret_cast<char*>(imageOutputSpace(count * LINE_BYTES, &room));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t red = blockSample(block, 3 * i + first, wide);
            const std::uint32_t green = blockSample(block, 3 * i + 1, wide);
            const std::uint32_t blue = blockSample(block, 3 * i + last, wide);
            // Must come before the copies: samples index texts, which has maxval + 1 entries,
            // while a byte can hold 255 even when maxval is 63.
            if (red > in.maxval || green > in.maxval || blue > in.maxval)
                reportSampleAboveMaxval(in, red > in.maxval ? red : green > in.maxval ? green : blue);
            std::memcpy(line, &texts[red * VALUE_BYTES], VALUE_BYTES);
            line[8] = ' ';
            std::memcpy(line + 9, &texts[green * VALUE_BYTES], VALUE_BYTES);
            line[17] = ' ';
            std::memcpy(line + 18, &texts[blue * VALUE_BYTES], VALUE_BYTES);
            line[26] = '\n';
            line += LINE_BYTES;
        }
        imageOutputCommit(count * LINE_BYTES);
    }
}
