// The parsed command line of the folder.
#pragma once

#include <cstdint>

// What the program makes of the image.
enum class FoldMode {
    Picture,  // the tuples folded into rows (the default)
    Hald,     // -hald: the Hald CLUT of tuplegen's row
    Cube,     // -cube: the .cube text of a row or a Hald image
};

struct FoldArgs {
    FoldMode mode;
    std::uint32_t width;    // -width: tuples a row, or 0 for the shape nearest a square
    const char* inputpath;  // the file to read, or nullptr for standard input
};
