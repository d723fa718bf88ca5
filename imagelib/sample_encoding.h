// The raster's sample encodings: 4-byte samples to the 1 or 2 bytes a
// sample that the PAM raster holds.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>

// A sample past the encoding's top (255 or 65535), which no image holds,
// comes out as that top on every platform; the encoders read a sample as a
// signed 32-bit number, as vector packs do, so one of 2^31 or more comes out
// as 0.

// One byte a sample, for count samples.
void encodeSamples8(const Sample* in, unsigned char* out, std::size_t count);

// Two bytes a sample, most significant first, for count samples.
void encodeSamples16(const Sample* in, unsigned char* out, std::size_t count);
