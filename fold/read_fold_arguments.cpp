/*
 * Turns the command line into one output mode, a picture width and an input path, or ends the
 * program with a message. The option parser runs first and leaves the positional arguments from
 * argv[1] on. The mode is settled next, because whether a width is allowed depends on it.
 */
#include "fold/read_fold_arguments.h"

#include "imagelib/imagelib.h"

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

}  // namespace

void readFoldArguments(int argc, char** argv, FoldArgs* args) {
    const char* width = nullptr;
    std::uint32_t widthgiven = 0;
    std::uint32_t haldgiven = 0;
    std::uint32_t cubegiven = 0;
    // The table lives for this call only: the parser keeps no reference.
    OptionEntry table[] = {
        {0, "width", OPT_STRING, &width, &widthgiven, 0},
        {0, "hald", OPT_FLAG, nullptr, &haldgiven, 0},
        {0, "cube", OPT_FLAG, nullptr, &cubegiven, 0},
        {0, nullptr, OPT_END, nullptr, nullptr, 0},
    };
    OptionSet set{};
    set.table = table;
    optParseOptions3(&argc, argv, set, sizeof(set), 0);

    // Tested before the mode is chosen, where -hald would win silently.
    if (haldgiven != 0 && cubegiven != 0)
        pm_error("Give -hald or -cube, not both.");
    args->mode = haldgiven != 0 ? FoldMode::Hald : cubegiven != 0 ? FoldMode::Cube : FoldMode::Picture;

    args->width = 0;
    if (widthgiven != 0) {
        if (args->mode != FoldMode::Picture)
            pm_error("-width shapes the folded picture; a Hald CLUT and a .cube have shapes of their own.");
        args->width = positiveWholeNumber(width);
        if (args->width == 0)
            pm_error("-width needs a whole number from 1 to 4294967295.  You specified '%s'", width);
    }

    const int positional = argc - 1;
    if (positional > 1)
        pm_error("Only one argument allowed: the input file.  You specified %d", positional);
    // No argument and "-" both give a null path; otherwise it points into argv, uncopied.
    args->inputpath = positional == 1 && std::strcmp(argv[1], "-") != 0 ? argv[1] : nullptr;
}
