// The tuples folded into a picture of many rows.
#pragma once

#include "imagelib/image_records.h"

#include <cstdint>
#include <cstdio>

// The picture that the tuples of `in` fold into, written to stream: rows of
// `width` tuples, or for width 0 the shape nearest a square (foldShape);
// depth, maxval and tuple type kept. A width that does not divide the
// tuples, or a shape that a PAM header can't hold, ends the program through
// pm_error, before anything is written.
ImageDescription describePicture(const ImageDescription& in, std::uint32_t width, std::FILE* stream);

// Copies the raster of `in` to the image output unchanged, as the raster of
// the picture: the tuples stay in their order.
void writePicture(const ImageDescription& in);
