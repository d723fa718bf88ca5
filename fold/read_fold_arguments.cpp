#include "fold/read_fold_arguments.h"

#include "imagelib/imagelib.h"
#include "lut/lut_layout.h"

#include <cstdint>
#include <cstring>

namespace {

// Decimal digits alone, from 1 to 4294967295; 0 for any other text.
std::uint32_t positiveWholeNumber(const char* text) {
    std::uint64_t value = 0;
    if (*text == '\0')
        return 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        // value is at most 4294967295 before each step, so the product can't overflow 64 bits;
        // testing inside the loop keeps it so however long the text is. 4294967296 yields 0.
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// The highest level of a Hald CLUT that tuplefold writes: 16^2 = 256
// entries a side.
constexpr std::uint32_t LEVEL_MAX = 16;

LutFrom fromName(const char* name) {
    const struct {
        const char* name;
        LutFrom from;
    } names[] = {{"row", LutFrom::Row}, {"hald", LutFrom::Hald}, {"strip", LutFrom::Strip}, {"tiles", LutFrom::Tiles}};
    for (const auto& known : names)
        if (std::strcmp(name, known.name) == 0)
            return known.from;
    pm_error("-from takes row, hald, strip or tiles.  You specified '%s'", name);
}

}  // namespace

void readFoldArguments(int argc, char** argv, FoldArgs* args) {
    const char* width = nullptr;
    const char* level = nullptr;
    const char* size = nullptr;
    const char* from = nullptr;
    std::uint32_t widthgiven = 0;
    std::uint32_t haldgiven = 0;
    std::uint32_t cubegiven = 0;
    std::uint32_t stripgiven = 0;
    std::uint32_t tilesgiven = 0;
    std::uint32_t levelgiven = 0;
    std::uint32_t sizegiven = 0;
    std::uint32_t flipgiven = 0;
    std::uint32_t fromgiven = 0;
    // The table lives for this call only: the parser keeps no reference.
    OptionEntry table[] = {
        {0, "width", OPT_STRING, &width, &widthgiven, 0}, {0, "hald", OPT_FLAG, nullptr, &haldgiven, 0},
        {0, "cube", OPT_FLAG, nullptr, &cubegiven, 0},    {0, "strip", OPT_FLAG, nullptr, &stripgiven, 0},
        {0, "tiles", OPT_FLAG, nullptr, &tilesgiven, 0},  {0, "level", OPT_STRING, &level, &levelgiven, 0},
        {0, "size", OPT_STRING, &size, &sizegiven, 0},    {0, "flip", OPT_FLAG, nullptr, &flipgiven, 0},
        {0, "from", OPT_STRING, &from, &fromgiven, 0},    {0, nullptr, OPT_END, nullptr, nullptr, 0},
    };
    OptionSet set{};
    set.table = table;
    optParseOptions3(&argc, argv, set, sizeof(set), 0);

    const int modes = (haldgiven != 0) + (cubegiven != 0) + (stripgiven != 0) + (tilesgiven != 0);
    if (modes > 1)
        pm_error("Give one of -hald, -cube, -strip and -tiles, not more.");
    args->mode = haldgiven != 0    ? FoldMode::Hald
                 : cubegiven != 0  ? FoldMode::Cube
                 : stripgiven != 0 ? FoldMode::Strip
                 : tilesgiven != 0 ? FoldMode::Tiles
                                   : FoldMode::Picture;

    args->width = 0;
    if (widthgiven != 0) {
        if (args->mode != FoldMode::Picture)
            pm_error(
                "-width shapes the folded picture; a Hald CLUT, a .cube, a strip and tiles have shapes of their own.");
        args->width = positiveWholeNumber(width);
        if (args->width == 0)
            pm_error("-width needs a whole number from 1 to 4294967295.  You specified '%s'", width);
    }

    args->level = 0;
    if (levelgiven != 0) {
        if (args->mode != FoldMode::Hald)
            pm_error("-level gives the level of the Hald CLUT that -hald makes; give it with -hald.");
        args->level = positiveWholeNumber(level);
        if (args->level < 2 || args->level > LEVEL_MAX)
            pm_error("-level needs a whole number from 2 to %u.  You specified '%s'", LEVEL_MAX, level);
    }

    args->size = 0;
    if (sizegiven != 0) {
        if (args->mode != FoldMode::Cube && args->mode != FoldMode::Strip && args->mode != FoldMode::Tiles)
            pm_error(
                "-size gives the entries a side of the table that -cube, -strip and -tiles make; give it with "
                "one of them (-hald takes -level).");
        args->size = positiveWholeNumber(size);
        if (args->size < 2 || args->size > LUT_SIZE_MAX)
            pm_error("-size needs a whole number from 2 to %u.  You specified '%s'", LUT_SIZE_MAX, size);
        if (args->mode == FoldMode::Tiles && wholeSquareRoot(args->size) == 0)
            pm_error("-tiles takes a size that is a square (4, 9, 16, ..., 256); %u is not, the nearest is %u",
                     args->size, nearestSquareSize(args->size));
    }

    args->flip = flipgiven != 0;
    if (args->flip && args->mode != FoldMode::Strip && args->mode != FoldMode::Tiles)
        pm_error("-flip puts green rising upward in the strip or the tiles; give it with -strip or -tiles.");

    args->from = LutFrom::Shape;
    if (fromgiven != 0) {
        if (args->mode == FoldMode::Picture)
            pm_error("-from says how an image holds a table; give it with -hald, -cube, -strip or -tiles.");
        args->from = fromName(from);
    }

    const int positional = argc - 1;
    if (positional > 1)
        pm_error("Only one argument allowed: the input file.  You specified %d", positional);
    args->inputpath = positional == 1 && std::strcmp(argv[1], "-") != 0 ? argv[1] : nullptr;
}
