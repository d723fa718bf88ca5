/*
 * Hands out a raster in blocks: with 40000 tuples remaining, successive calls return 16384, 16384
 * and 7232.
 */
#include "fold/tuple_blocks.h"

#include "imagelib/imagelib.h"

std::size_t readTupleBlock(const ImageDescription& in, unsigned char* block, std::uint64_t* remaining) {
    const std::size_t count =
        *remaining < TUPLE_BLOCK_TUPLES ? static_cast<std::size_t>(*remaining) : TUPLE_BLOCK_TUPLES;
    // 255 is the last maxval with one byte a sample; depth 3 at maxval 256 takes 6 bytes a tuple.
    const std::size_t tuplebytes = static_cast<std::size_t>(in.depth) * (in.maxval > 255 ? 2 : 1);
    pnm_readpamraster(&in, block, count * tuplebytes);
    *remaining -= count;
    return count;
}

void reportSampleAboveMaxval(const ImageDescription& in, std::uint32_t sample) {
    pm_error("The raster holds a sample of %u, above the image's maxval of %u", sample, in.maxval);
}
