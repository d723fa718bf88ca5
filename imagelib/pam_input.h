// What the PAM header reader hands the raster reader.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>
#include <cstdio>

// Reads the rest of a PAM header's first line after its P7: blanks, then
// its line feed; anything else ends the program through pm_error.
void readMagicLineEnd();

// Reads the lines of a PAM header after its first, P7, up to and with
// ENDHDR into *description (every field, the stream included), and readies
// the raster reader; input that is no such header ends the program through
// pm_error.
void pamReadHeaderLines(std::FILE* stream, ImageDescription* description);

// Reads size bytes of a plain (P2, P3) raster's samples, as decimal text,
// into the bytes a raw raster holds (1 a sample up to maxval 255, 2 most
// significant first above).
void pamReadPlainRaster(const ImageDescription* description, void* bytes, std::size_t size);

// Readies the raster reader for the image that the header describes, whose
// raster starts at the next byte of the input.
void pamInputStartRaster(const ImageDescription* description);
