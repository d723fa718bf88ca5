// The raster's sample encodings: 4-byte samples to the 1 or 2 bytes a
// sample that the PAM raster holds.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>

// One byte a sample: the low 8 bits of each of count samples.
void encodeSamples8(const Sample* in, unsigned char* out, std::size_t count);

// Two bytes a sample, most significant first: the low 16 bits of each of
// count samples.
void encodeSamples16(const Sample* in, unsigned char* out, std::size_t count);
