// One LUT turned into another: a table read from an image or a .cube and
// written as a Hald image, a .cube, a strip or tiles, at its own size or
// another.
#pragma once

#include "lut/image_table.h"

#include <cstdint>
#include <cstdio>

enum class LutOutput { Hald, Cube, Strip, Tiles };

struct LutRequest {
    LutOutput output;
    std::uint32_t level;  // Hald: 2 to 16, or 0 for the input's own
    std::uint32_t size;   // the others: 2 to 256 (a square for tiles), or 0 for the input's own
    bool flip;            // strip and tiles: green rising upward
    LutFrom from;         // how an input image holds its table
};

// Reads the LUT from the input (a PAM, PGM or PPM image, or a .cube text,
// told apart by their first bytes) and writes the requested one to the
// output stream. Where the input's entries are in the output's order and
// its size is the output's (a Hald image or a .cube into a Hald image or a
// .cube), entries go straight through; otherwise the input's table is held
// whole. Anything the output can't be made of ends the program through
// pm_error, before anything is written where the header or the keywords
// are at fault.
void convertLut(std::FILE* input, const LutRequest& request, std::FILE* output);
