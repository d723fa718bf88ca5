/*
 * Starts output on the image's stream and appends its PAM header, from the P7 line to the ENDHDR
 * line.
 */
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"

#include <cstdio>
#include <cstring>

void pnm_writepaminit(const ImageDescription* description) {
    imageOutputStart(description->stream);

    char numbers[128];
    // With 32-bit fields the longest text is 74 characters, so it fits the buffer and length is
    // the number of bytes to append.
    int length = std::snprintf(numbers, sizeof numbers, "P7\nWIDTH %u\nHEIGHT %d\nDEPTH %u\nMAXVAL %u\n",
                               description->width, description->height, description->depth, description->maxval);
    imageOutputAppend(numbers, static_cast<std::size_t>(length));

    // An empty tuple type is written as no TUPLTYPE line at all.
    std::size_t typelength = tupletypeLength(description->tupletype);
    if (typelength > 0) {
        imageOutputAppend("TUPLTYPE ", 9);
        imageOutputAppend(description->tupletype, typelength);
        imageOutputAppend("\n", 1);
    }
    imageOutputAppend("ENDHDR\n", 7);
}
