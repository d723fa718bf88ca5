// Filling the row with every tuple, in counting order.
#pragma once

#include "imagelib/image_records.h"

#include <cstdint>

// Fills row[*column] onward with every combination of values 0..maxval of
// planes nextplane to depth-1, planes below nextplane taken from prefix, the
// last plane varying fastest; advances *column by (maxval+1)^(depth-nextplane).
// Reports one progress message per call.
void permuteHigherPlanes(const ImageDescription* description, std::uint32_t nextplane, TupleRow row,
                         std::uint32_t* column, Tuple prefix);
