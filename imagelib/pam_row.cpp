/*
 * Obtains the samples of one row as a single block from the platform layer and gives it back
 * there. A row from pnm_allocpamrow must end in pm_freerow, since on some platforms the block may
 * be one that free can't take.
 */
#include "imagelib/imagelib.h"
#include "imagelib/platform.h"

#include <cstdint>
#include <cstring>

TupleRow pnm_allocpamrow(const ImageDescription* description) {
    const std::uint32_t width = description->width;
    const std::uint32_t depth = description->depth;

    // width x depth x 4 bytes, checked before it is multiplied: a 32-bit
    // address space holds no row of 2^32 tuples.
    const std::size_t limit = SIZE_MAX / sizeof(Sample);
    if (depth != 0 && static_cast<std::size_t>(width) > limit / depth)
        pm_error("A row of %u tuples of %u samples each is too large for this machine's address space", width, depth);
    std::size_t bytes = static_cast<std::size_t>(width) * depth * sizeof(Sample);
    // A row without samples still asks for room for one, because malloc may answer a request for 0
    // bytes with null, which would be reported below as a failure.
    if (bytes == 0)
        bytes = sizeof(Sample);

    int error = 0;
    void* block = platformObtainBlock(bytes, &error);
    if (block == nullptr)
        pm_error("Unable to get %zu bytes of memory for a row of %u tuples of %u samples each: %s", bytes, width, depth,
                 std::strerror(error));

    TupleRow row{};
    row.samples = static_cast<Sample*>(block);
    row.depth = depth;
    return row;
}

void pm_freerow(TupleRow row) {
    platformReleaseBlock(row.samples);
}
