// The table that a LUT image holds: its layout from its shape, or as the
// command line names it, and its entries read from the raster.
#pragma once

#include "imagelib/image_records.h"
#include "lut/lut_layout.h"
#include "lut/lut_table.h"

#include <cstddef>
#include <cstdint>

// How the command line says an image holds its table.
enum class LutFrom {
    Shape,  // from the image's shape: a row, a Hald image or a strip
    Row,
    Hald,
    Strip,
    Tiles,
};

// The layout of the table that the image `in` holds, as `from` says or
// from its shape. An image that holds none, or a table past LUT_SIZE_MAX
// entries a side, ends the program through pm_error, naming the forms and
// -from.
LutLayout imageLayout(const ImageDescription& in, LutFrom from);

// Reads the raster of `in`, of the layout, into a table of the image's
// samples. A depth of 1 or 2 is grey (red = green = blue); the second plane
// of 2 and the fourth of 4 are alpha, which a table has no use for.
LutTable readImageTable(const ImageDescription& in, const LutLayout& layout);

// Reads the next entries of a raster whose pixels are in the table's own
// order (a Hald image), at most `room` and no more than *remaining, which
// drops by the count read, as exact fractions of the image's maxval;
// returns the count.
std::size_t readImageEntries(const ImageDescription& in, LutEntry* entries, std::size_t room, std::uint64_t* remaining);
