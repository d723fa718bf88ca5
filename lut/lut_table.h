// A 3D look-up table of N^3 entries, each an output colour, and the
// entries that a table gives at any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The table as read, red fastest: entry (r, g, b) is number r + g*N + b*N^2,
// as a .cube and a Hald image count them. An image's table keeps its
// samples, so that its values stay exact fractions; a .cube's keeps its
// numbers.
struct LutTable {
    std::uint32_t size = 0;              // N, entries a side
    std::uint32_t maxval = 0;            // the samples' maxval; 0 where the entries are numbers
    std::vector<std::uint16_t> samples;  // red, green, blue of each entry, each 0 to maxval
    std::vector<double> values;          // red, green, blue of each entry, from a .cube
};

// One output entry's colour: exact fractions numerator / denominator where
// that is what it is (an image's samples, the identity), otherwise numbers
// (a .cube's, or interpolated). A writer makes each from the exact form
// where it has one, so that no rounding of a double can move it.
struct LutEntry {
    std::uint32_t numerator[3];
    std::uint32_t denominator;  // 0 where `value` holds the colour
    double value[3];
};

// Whether every entry of the table is its own colour, k / (N - 1) on each
// axis, exactly: such a table is the identity at every size.
bool lutIsIdentity(const LutTable& table);

// The entries of a table at another size, or its own: where the sizes
// match, the table's own entries; where they differ, the table
// interpolated tetrahedrally at each output entry's colour; for the
// identity, the exact identity of the output size.
struct LutResampling {
    const LutTable* table;
    std::uint32_t size;  // entries a side of the output
    bool identity;       // lutIsIdentity(*table)
};

// Output entry number `index` (red fastest) of the resampling.
LutEntry lutResampledEntry(const LutResampling& resampling, std::uint64_t index);

// The value of the table at the colour whose position on each axis, in
// entries, is cell[axis] + fraction[axis] (cell at most N - 2, fraction 0
// to 1), interpolated tetrahedrally: three of the cell's eight corners and
// its lower corner, chosen by the order of the fractions.
void interpolateTetrahedral(const LutTable& table, const std::uint32_t cell[3], const double fraction[3],
                            double out[3]);
