// The shape that a sequence of tuples is folded into.
#pragma once

#include <cstdint>

struct FoldShape {
    std::uint64_t columns;
    std::uint64_t rows;
};

// The shape for the width x height tuples of an image (each at least 1),
// tuple order kept: s x s where their count is a square, 2s x s where it is
// twice one, otherwise the exact columns x rows, columns >= rows, with rows
// the largest divisor of the count at most its square root. (The count's
// divisors come from the factors of width and height, each found by trial
// division to 2^16, so no count takes long.)
FoldShape foldShape(std::uint32_t width, std::uint32_t height);
