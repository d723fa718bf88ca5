// The outputs made of a table's entries: .cube text, and the LUT images.
#pragma once

#include "imagelib/image_records.h"
#include "lut/lut_layout.h"
#include "lut/lut_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Entries a block, for the writers: a block's output, at most 3 values of
// CUBE_VALUE_TEXT_MAX characters and their blanks an entry, fits the image
// output buffer.
inline constexpr std::size_t LUT_BLOCK_ENTRIES = 16384;

// Starts the .cube text of a table of `size` entries a side on the stream:
// its LUT_3D_SIZE line.
void startCubeText(std::uint32_t size, std::FILE* stream);

// Adds a line "R G B" for each entry, each value the smallest number of six
// decimals not below it.
void appendCubeLines(const LutEntry* entries, std::size_t count);

// The maxval of the image of the layout: 65535 for a Hald image, as
// ImageMagick's hald:L; for the strip and the tiles 255 where every entry
// k * 255 / (N - 1) is whole, otherwise 65535.
std::uint32_t lutImageMaxval(const LutLayout& layout);

// The record of the image of the layout, RGB at lutImageMaxval, on the
// stream.
ImageDescription describeLutImage(const LutLayout& layout, std::FILE* stream);

// Adds a pixel for each entry to the raster of `out`, each sample its
// value on the image's scale, round(v * maxval), v clamped to 0 to 1.
void appendLutPixels(const ImageDescription& out, const LutEntry* entries, std::size_t count);
