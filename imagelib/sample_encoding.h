// The raster's sample encodings: 4-byte samples to the 1 or 2 bytes a
// sample that the PAM raster holds.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>

// One byte a sample, for count samples of at most 255 each.
void encodeSamples8(const Sample* in, unsigned char* out, std::size_t count);

// Two bytes a sample, most significant first, for count samples of at most
// 65535 each.
void encodeSamples16(const Sample* in, unsigned char* out, std::size_t count);
