#include "lut/lut_table.h"

namespace {

// Plane `plane` of entry `entry`, as a number.
inline double entryValue(const LutTable& table, std::size_t entry, std::size_t plane) {
    return table.maxval != 0 ? static_cast<double>(table.samples[3 * entry + plane]) / table.maxval
                             : table.values[3 * entry + plane];
}

}  // namespace

bool lutIsIdentity(const LutTable& table) {
    if (table.maxval == 0)
        return false;
    const std::uint64_t n = table.size;
    const std::uint64_t top = n - 1;
    std::size_t entry = 0;
    for (std::uint64_t blue = 0; blue < n; ++blue)
        for (std::uint64_t green = 0; green < n; ++green)
            for (std::uint64_t red = 0; red < n; ++red, ++entry) {
                const std::uint16_t* colour = &table.samples[3 * entry];
                // sample / maxval == k / (N - 1), multiplied out.
                if (colour[0] * top != red * table.maxval || colour[1] * top != green * table.maxval ||
                    colour[2] * top != blue * table.maxval)
                    return false;
            }
    return true;
}

void interpolateTetrahedral(const LutTable& table, const std::uint32_t cell[3], const double fraction[3],
                            double out[3]) {
    const std::size_t n = table.size;
    const std::size_t base = cell[0] + cell[1] * n + cell[2] * n * n;
    // The corners, x for red, y for green, z for blue.
    const std::size_t step[3] = {1, n, n * n};
    const double fr = fraction[0];
    const double fg = fraction[1];
    const double fb = fraction[2];
    // The tetrahedron: the three axes in falling order of their fractions.
    std::size_t first = 0;
    std::size_t second = 1;
    std::size_t third = 2;
    if (fr > fg) {
        if (fg > fb) {
            first = 0, second = 1, third = 2;
        } else if (fr > fb) {
            first = 0, second = 2, third = 1;
        } else {
            first = 2, second = 0, third = 1;
        }
    } else {
        if (fb > fg) {
            first = 2, second = 1, third = 0;
        } else if (fb > fr) {
            first = 1, second = 2, third = 0;
        } else {
            first = 1, second = 0, third = 2;
        }
    }
    const std::size_t c0 = base;
    const std::size_t c1 = c0 + step[first];
    const std::size_t c2 = c1 + step[second];
    const std::size_t c3 = c2 + step[third];
    const double f1 = fraction[first];
    const double f2 = fraction[second];
    const double f3 = fraction[third];
    for (std::size_t plane = 0; plane < 3; ++plane) {
        const double v0 = entryValue(table, c0, plane);
        const double v1 = entryValue(table, c1, plane);
        const double v2 = entryValue(table, c2, plane);
        const double v3 = entryValue(table, c3, plane);
        out[plane] = v0 + f1 * (v1 - v0) + f2 * (v2 - v1) + f3 * (v3 - v2);
    }
}

LutEntry lutResampledEntry(const LutResampling& resampling, std::uint64_t index) {
    const LutTable& table = *resampling.table;
    const std::uint64_t m = resampling.size;
    const std::uint32_t at[3] = {static_cast<std::uint32_t>(index % m), static_cast<std::uint32_t>(index / m % m),
                                 static_cast<std::uint32_t>(index / (m * m))};
    LutEntry entry{};
    if (resampling.identity) {
        entry.denominator = static_cast<std::uint32_t>(m - 1);
        for (std::size_t plane = 0; plane < 3; ++plane)
            entry.numerator[plane] = at[plane];
        return entry;
    }
    if (m == table.size) {
        const std::size_t own = static_cast<std::size_t>(index);
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if (table.maxval != 0)
                entry.numerator[plane] = table.samples[3 * own + plane];
            else
                entry.value[plane] = table.values[3 * own + plane];
        }
        entry.denominator = table.maxval;
        return entry;
    }
    // Output entry k on an axis sits at k * (N - 1) / (M - 1) entries of the
    // table: its cell and fraction are computed exactly, so that an output
    // entry on one of the table's own takes that entry as it is.
    const std::uint64_t top = table.size - 1;
    std::uint32_t cell[3];
    double fraction[3];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::uint64_t whole = at[axis] * top / (m - 1);
        std::uint64_t rest = at[axis] * top % (m - 1);
        if (whole == top) {
            whole = top - 1;
            rest = m - 1;
        }
        cell[axis] = static_cast<std::uint32_t>(whole);
        fraction[axis] = static_cast<double>(rest) / static_cast<double>(m - 1);
    }
    interpolateTetrahedral(table, cell, fraction, entry.value);
    return entry;
}
