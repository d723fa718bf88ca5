// The parsed command line of the folder.
#pragma once

#include "lut/image_table.h"

#include <cstdint>

// What the program makes of the input.
enum class FoldMode {
    Picture,  // the tuples folded into rows (the default)
    Hald,     // -hald: a Hald CLUT
    Cube,     // -cube: a .cube file
    Strip,    // -strip: N tiles of N x N side by side
    Tiles,    // -tiles: s x s tiles of N x N, N = s^2
};

struct FoldArgs {
    FoldMode mode;
    std::uint32_t width;    // -width: tuples a row, or 0 for the shape nearest a square
    std::uint32_t level;    // -level: the Hald CLUT's, or 0 for the input's own
    std::uint32_t size;     // -size: entries a side of the .cube, strip or tiles, or 0 for the input's own
    bool flip;              // -flip: the strip or tiles with green rising upward
    LutFrom from;           // -from: how the input image holds its table
    const char* inputpath;  // the file to read, or nullptr for standard input
};
