// The Hald CLUT of tuplegen's row of three planes.
#pragma once

#include "imagelib/image_records.h"

#include <cstdint>

// The level L of a Hald CLUT with maxval+1 = L^2 entries a side (L from 2),
// or 0 when maxval+1 is no such square.
std::uint32_t haldLevel(std::uint32_t maxval);

// The Hald image's maxval at every level. ImageMagick's hald:L is 16-bit,
// entry k of N = L^2 a side round(k * 65535 / (N - 1)); an 8-bit table
// would lose the levels between for L = 8 (N - 1 = 63 does not divide 255).
inline constexpr std::uint32_t HALD_MAXVAL = 65535;

// The Hald CLUT that the row `in` makes, written to stream: its record, for
// a row that -hald takes (depth 3, maxval+1 a square L^2, (maxval+1)^3
// tuples); any other ends the program through pm_error, before anything is
// written.
ImageDescription describeHald(const ImageDescription& in, std::FILE* stream);

// Reads the raster of `in` and writes that of the Hald image `out`: each
// tuple (p0, p1, p2) at the same place as (p2, p1, p0), red the last plane,
// each sample scaled to HALD_MAXVAL, round(p * HALD_MAXVAL / in.maxval).
void writeHald(const ImageDescription& in, const ImageDescription& out);
