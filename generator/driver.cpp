/*
 * Makes a one-row image of every tuple from the command line's depth and maxval. The description
 * comes first, since it sizes the row and supplies the header, which goes out before any tuple is
 * computed. The recursive fill then completes the row in memory, and the column counter it
 * advances is checked against the computed width before a single call writes the row.
 */
#include "generator/driver.h"

#include "generator/permute_higher_planes.h"
#include "generator/program_info.h"
#include "generator/read_arguments.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

ImageDescription describeImage(const GeneratorArgs& args, std::FILE* stream) {
    ImageDescription description;
    description.recordsize = sizeof(description);
    description.filledsize = sizeof(description);
    description.stream = stream;
    description.formatcode = PAM_FORMAT;
    description.plain = 0;
    description.height = 1;
    std::uint32_t width = 1;
    // Computes (maxval+1)^depth in 32 bits, which holds only because the arguments are bounded
    // beforehand: depth 3 with maxval 255 gives 256^3 = 16777216.
    for (std::uint32_t plane = 0; plane < args.depth; ++plane)
        width *= args.maxval + 1;
    description.width = width;
    description.depth = args.depth;
    description.maxval = args.maxval;
    description.samplebits = args.maxval <= 255 ? 8 : 16;
    // The command line allows at most 255 characters; the copy is bounded
    // by the field all the same.
    const std::size_t typelength = tupletypeLength(args.tupletype);
    std::memcpy(description.tupletype, args.tupletype, typelength);
    description.tupletype[typelength] = '\0';
    return description;
}

int runTupleGenerator(int argc, char** argv) {
    pm_setprograminfo(&tuplegenProgramInfo);
    pnm_init(&argc, argv);
    // A run reports up to millions of progress lines: they go out gathered
    // into large writes.
    pm_gathermessages();

    GeneratorArgs args;
    readArguments(argc, argv, &args);

    const ImageDescription description = describeImage(args, stdout);

    pnm_writepaminit(&description);
    TupleRow row = pnm_allocpamrow(&description);

    std::uint32_t column = 0;
    Tuple prefix = static_cast<Tuple>(std::malloc(description.depth * sizeof(Sample)));
    if (prefix == nullptr)
        pm_error("Unable to get memory for a working tuple of %u samples", description.depth);
    // The fill starts at plane 0 and reads only those planes of prefix that it has set itself, so
    // the working tuple needs no initial values.
    permuteHigherPlanes(&description, 0, row, &column, prefix);
    std::free(prefix);

    if (column != description.width)
        pm_error("INTERNAL ERROR: Wrote %u columns; should have written %u.", column, description.width);

    pnm_writepamrow(&description, row);
    pm_freerow(row);
    return 0;
}
