// What the PAM header reader hands the raster reader.
#pragma once

#include "imagelib/image_records.h"

// Readies the raster reader for the image that the header describes, whose
// raster starts at the next byte of the input.
void pamInputStartRaster(const ImageDescription* description);
