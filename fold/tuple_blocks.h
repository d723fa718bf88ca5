// The raster read a block of whole tuples at a time, for the outputs that
// change each tuple.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>
#include <cstdint>

// Tuples a block: the output of a block, at most 27 bytes a tuple (a .cube
// line), fits the output buffer with room to spare.
inline constexpr std::size_t TUPLE_BLOCK_TUPLES = 16384;

// Bytes a block of tuples of at most 3 samples of 2 bytes takes.
inline constexpr std::size_t TUPLE_BLOCK_BYTES = TUPLE_BLOCK_TUPLES * 3 * 2;

// Reads the next block of the raster of `in` (depth 3) into block, at most
// TUPLE_BLOCK_TUPLES tuples and no more than *remaining, which drops by the
// count read; returns the count.
std::size_t readTupleBlock(const ImageDescription& in, unsigned char* block, std::uint64_t* remaining);

// Sample i of a block, of 1 byte each or 2, most significant first.
inline std::uint32_t blockSample(const unsigned char* block, std::size_t i, bool wide) {
    return wide ? static_cast<std::uint32_t>(block[2 * i]) << 8 | block[2 * i + 1] : block[i];
}

// A sample above the image's maxval, which no PAM raster may hold, ends the
// program through pm_error.
[[noreturn]] void reportSampleAboveMaxval(const ImageDescription& in, std::uint32_t sample);
