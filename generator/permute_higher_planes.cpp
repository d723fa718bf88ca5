#include "generator/permute_higher_planes.h"

#include "imagelib/imagelib.h"

#include <cstring>

namespace {

// Tuples written per step of the last plane's loop.
constexpr std::uint32_t GROUP_TUPLES = 8;

// Writes `groups` groups of GROUP_TUPLES tuples of Depth planes from `out`
// on: planes below the last from prefix, the last counting from 0. Group g
// is the first group with g x GROUP_TUPLES added to its last plane; with the
// depth known here that is a few vector operations a group, where copying
// the prefix tuple by tuple runs several times slower. (The group is not
// advanced in place: GCC 12 at -O3 vectorises that form wrongly for depths
// 1 and 2.)
template <std::uint32_t Depth>
void writeGroups(Sample* out, const Sample* prefix, std::uint32_t groups) {
    constexpr std::uint32_t samples = GROUP_TUPLES * Depth;
    Sample first[samples];
    Sample lastmask[samples];  // all ones where the sample is a last plane
    for (std::uint32_t tuple = 0; tuple < GROUP_TUPLES; ++tuple) {
        for (std::uint32_t plane = 0; plane + 1 < Depth; ++plane) {
            first[tuple * Depth + plane] = prefix[plane];
            lastmask[tuple * Depth + plane] = 0;
        }
        first[tuple * Depth + Depth - 1] = tuple;
        lastmask[tuple * Depth + Depth - 1] = ~Sample{0};
    }
    for (std::uint32_t g = 0; g < groups; ++g) {
        const Sample offset = g * GROUP_TUPLES;
        for (std::uint32_t i = 0; i < samples; ++i)
            out[i] = first[i] + (lastmask[i] & offset);
        out += samples;
    }
}

// Writes the maxval+1 tuples of one call for the last plane from `out` on.
void writeLastPlane(Sample* out, const Sample* prefix, std::uint32_t lastplane, std::uint32_t maxval) {
    const std::uint32_t depth = lastplane + 1;
    const std::uint32_t count = maxval + 1;
    std::uint32_t groups = count / GROUP_TUPLES;
    switch (depth) {
    case 1: writeGroups<1>(out, prefix, groups); break;
    case 2: writeGroups<2>(out, prefix, groups); break;
    case 3: writeGroups<3>(out, prefix, groups); break;
    case 4: writeGroups<4>(out, prefix, groups); break;
    case 5: writeGroups<5>(out, prefix, groups); break;
    case 6: writeGroups<6>(out, prefix, groups); break;
    case 7: writeGroups<7>(out, prefix, groups); break;
    case 8: writeGroups<8>(out, prefix, groups); break;
    default: groups = 0; break;  // deeper images have few values a plane
    }
    std::uint32_t value = groups * GROUP_TUPLES;
    out += static_cast<std::size_t>(value) * depth;
    for (; value < count; ++value) {
        std::memcpy(out, prefix, lastplane * sizeof(Sample));
        out[lastplane] = value;
        out += depth;
    }
}

}  // namespace

void permuteHigherPlanes(const ImageDescription* description, std::uint32_t nextplane, TupleRow row,
                         std::uint32_t* column, Tuple prefix) {
    pm_message("permuteHigherPlanes() called for nextplane=%u", nextplane);

    const std::uint32_t depth = description->depth;
    const std::uint32_t maxval = description->maxval;

    if (nextplane == depth - 1) {
        writeLastPlane(row[*column], prefix, nextplane, maxval);
        *column += maxval + 1;
        return;
    }

    for (std::uint32_t value = 0;; ++value) {
        prefix[nextplane] = value;
        permuteHigherPlanes(description, nextplane + 1, row, column, prefix);
        if (value == maxval)
            break;
    }
}
