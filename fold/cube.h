// The .cube 3D look-up table of a row or a Hald image.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The two images that -cube takes, told apart by their shape.
enum class CubeSource {
    Row,   // tuplegen's row: 1 high, (maxval+1)^3 wide, red the last plane
    Hald,  // a Hald image: L^3 x L^3, red the first plane
};

struct CubeForm {
    CubeSource source;
    std::uint32_t size;  // entries a side, 2 to 256
};

// The largest table a .cube holds, entries a side.
inline constexpr std::uint32_t CUBE_SIZE_MAX = 256;

// What the image `in` is to -cube: a row or a Hald image of depth 3, of at
// most CUBE_SIZE_MAX entries a side; any other ends the program through
// pm_error.
CubeForm cubeForm(const ImageDescription& in);

// The text of sample / maxval with six decimals, rounded to nearest (half
// to even), as printf's "%.6f" writes it: 8 characters, "0.000000" to
// "1.000000"; sample at most maxval.
void cubeValueText(std::uint32_t sample, std::uint32_t maxval, char* text);

// Reads the raster of `in` and writes the .cube text of its form to the
// stream: the LUT_3D_SIZE line, then a line "R G B" a tuple in the
// raster's order (red fastest in both forms).
void writeCube(const ImageDescription& in, CubeForm form, std::FILE* stream);
