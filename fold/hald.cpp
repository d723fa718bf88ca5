/*
 * Turns a row of three planes into a 16-bit Hald image. describeHald checks the image and derives
 * the output's record, which must be written as the header before writeHald sends the raster.
 * writeHald scales samples through a table built once and reverses the planes of each tuple; tuple
 * order is unchanged, so one block in gives one block out.
 */
#include "fold/hald.h"

#include "fold/tuple_blocks.h"
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"

#include <cstring>
#include <vector>

namespace {

// Marks a table entry for a code above the maxval.
constexpr std::uint32_t ABOVE_MAXVAL = 1U << 16;

}  // namespace

std::uint32_t haldLevel(std::uint32_t maxval) {
    const std::uint64_t entries = static_cast<std::uint64_t>(maxval) + 1;
    // The product is taken in 64 bits so that it can't wrap. A maxval of 63 gives 64 entries and
    // level 8; 64 itself gives 65, no square, and 0.
    for (std::uint32_t level = 2; static_cast<std::uint64_t>(level) * level <= entries; ++level)
        if (static_cast<std::uint64_t>(level) * level == entries)
            return level;
    return 0;
}

ImageDescription describeHald(const ImageDescription& in, std::FILE* stream) {
    if (in.depth != 3)
        pm_error(
            "-hald takes an image of depth 3 (red, green, blue), as tuplegen 3 MAXVAL writes; this one has "
            "depth %u",
            in.depth);
    const std::uint32_t level = haldLevel(in.maxval);
    if (level == 0)
        pm_error(
            "-hald takes a maxval one less than a square (3, 15, 63, 255, ...), as a Hald CLUT's entries "
            "are; this image has maxval %u",
            in.maxval);
    const std::uint64_t entries = static_cast<std::uint64_t>(in.maxval) + 1;
    const std::uint64_t tuples = static_cast<std::uint64_t>(in.width) * static_cast<std::uint64_t>(in.height);
    // Only the count is compared, so a row already folded into another shape passes too.
    if (tuples != entries * entries * entries)
        pm_error("-hald takes the %llu tuples of tuplegen 3 %u; this image has %llu (%u x %d)",
                 static_cast<unsigned long long>(entries * entries * entries), in.maxval,
                 static_cast<unsigned long long>(tuples), in.width, in.height);

    ImageDescription out = in;
    out.stream = stream;
    // The square image holds exactly the input's tuples: (L^3)^2 = (L^2)^3, for level 8 512 x 512
    // = 64^3.
    out.width = level * level * level;
    out.height = static_cast<std::int32_t>(out.width);
    out.maxval = HALD_MAXVAL;
    out.samplebits = 16;
    std::memcpy(out.tupletype, "RGB", 4);
    return out;
}

void writeHald(const ImageDescription& in, const ImageDescription& out) {
    const bool wide = in.maxval > 255;
    // Every code a sample's bytes can hold, scaled (half up, as ImageMagick
    // rounds); those above the maxval marked.
    std::vector<std::uint32_t> scale(wide ? 65536 : 256, ABOVE_MAXVAL);
    // Adding in.maxval to the doubled numerator rounds to nearest. With maxval 63, sample 3 is
    // 3120.71 and becomes (393210 + 63) / 126 = 3121.
    for (std::size_t sample = 0; sample <= in.maxval; ++sample)
        scale[sample] = static_cast<std::uint32_t>((2 * std::uint64_t{sample} * out.maxval + in.maxval) /
                                                   (2 * std::uint64_t{in.maxval}));

    static unsigned char block[TUPLE_BLOCK_BYTES];
    std::uint64_t remaining = pnm_rasterbytes(&in) / (wide ? 6 : 3);
    while (remaining > 0) {
        const std::size_t count = readTupleBlock(in, block, &remaining);
        std::size_t room = 0;
        unsigned char* space = imageOutputSpace(count * 6, &room);
        std::uint32_t marks = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Red is the row's last plane, and the Hald image's first.
            for (std::size_t plane = 0; plane < 3; ++plane) {
                const std::uint32_t value = scale[blockSample(block, 3 * i + 2 - plane, wide)];
                // Scaled values end at 65535, so bit 16 is set only by a marked entry. Gathering
                // the bits spares the loop a branch for each sample.
                marks |= value;
                space[6 * i + 2 * plane] = static_cast<unsigned char>(value >> 8);
                space[6 * i + 2 * plane + 1] = static_cast<unsigned char>(value);
            }
        }
        // The second pass runs only when some sample was marked, to find the first one for the
        // message. It precedes the commit, so the faulty block is not committed.
        if ((marks & ABOVE_MAXVAL) != 0) {
            for (std::size_t i = 0; i < 3 * count; ++i)
                if (blockSample(block, i, wide) > in.maxval)
                    reportSampleAboveMaxval(in, blockSample(block, i, wide));
        }
        imageOutputCommit(count * 6);
    }
}
