#include "generator/permute_higher_planes.h"

#include "imagelib/imagelib.h"

void permuteHigherPlanes(const ImageDescription* description, std::uint32_t nextplane, TupleRow row,
                         std::uint32_t* column, Tuple prefix) {
    pm_message("permuteHigherPlanes() called for nextplane=%u", nextplane);

    const std::uint32_t depth = description->depth;
    const std::uint32_t maxval = description->maxval;

    if (nextplane == depth - 1) {
        // The counter and the planes are kept in locals: stores into the row
        // could otherwise be taken to change them, and each tuple would reload.
        std::uint32_t next = *column;
        Tuple tuple = row[next];
        for (std::uint32_t value = 0;; ++value) {
            for (std::uint32_t plane = 0; plane < nextplane; ++plane)
                tuple[plane] = prefix[plane];
            tuple[nextplane] = value;
            tuple += depth;
            ++next;
            if (value == maxval)
                break;
        }
        *column = next;
        return;
    }

    for (std::uint32_t value = 0;; ++value) {
        prefix[nextplane] = value;
        permuteHigherPlanes(description, nextplane + 1, row, column, prefix);
        if (value == maxval)
            break;
    }
}
