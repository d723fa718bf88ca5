/*
 * Computes the expected PAM image by treating each column number as depth digits in base maxval+1.
 */
#include "tests/support/expected_image.h"

std::uint64_t expectedWidth(unsigned depth, unsigned maxval) {
    std::uint64_t width = 1;
    // 1ULL makes the sum 64-bit, so the largest maxval doesn't wrap to 0. Depth 0 gives width 1.
    for (unsigned plane = 0; plane < depth; ++plane)
        width *= maxval + 1ULL;
    return width;
}

std::uint32_t expectedSample(std::uint64_t column, unsigned plane, unsigned depth, unsigned maxval) {
    // The weight is the place value of the plane's digit; plane must be below depth. With depth 2
    // and maxval 2, column 5 gives 5/3%3 = 1 in plane 0 and 5/1%3 = 2 in plane 1.
    std::uint64_t weight = expectedWidth(depth - 1 - plane, maxval);
    return static_cast<std::uint32_t>(column / weight % (maxval + 1ULL));
}

std::string expectedHeader(unsigned depth, unsigned maxval, const std::string& tupletype) {
    std::string header = "P7\nWIDTH " + std::to_string(expectedWidth(depth, maxval)) + "\nHEIGHT 1\nDEPTH " +
                         std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\n";
    if (!tupletype.empty())
        header += "TUPLTYPE " + tupletype + "\n";
    return header + "ENDHDR\n";
}

std::string expectedRaster(unsigned depth, unsigned maxval) {
    std::string raster;
    const std::uint64_t width = expectedWidth(depth, maxval);
    for (std::uint64_t column = 0; column < width; ++column) {
        for (unsigned plane = 0; plane < depth; ++plane) {
            std::uint32_t sample = expectedSample(column, plane, depth, maxval);
            if (maxval > 255)
                raster += static_cast<char>(sample >> 8);
            raster += static_cast<char>(sample & 0xFF);
        }
    }
    return raster;
}
