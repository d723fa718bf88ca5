// The image that tuplegen must write, stated from the format and from
// counting, independently of the program.
#pragma once

#include <cstdint>
#include <string>

// Sample of plane `plane` at column `column`: the column written in base
// maxval+1 with depth digits, plane 0 the most significant digit.
std::uint32_t expectedSample(std::uint64_t column, unsigned plane, unsigned depth, unsigned maxval);

// (maxval+1)^depth.
std::uint64_t expectedWidth(unsigned depth, unsigned maxval);

// The PAM header: P7, WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE (when not
// empty), ENDHDR, each line ended by a line feed.
std::string expectedHeader(unsigned depth, unsigned maxval, const std::string& tupletype = "");

// The raster: each sample one byte up to maxval 255, else two bytes, most
// significant first.
std::string expectedRaster(unsigned depth, unsigned maxval);
