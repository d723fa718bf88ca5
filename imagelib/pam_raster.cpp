#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "imagelib/sample_encoding.h"

#include <cstdint>

// Each block of samples fits the buffer's free space, so the encoder's loop
// has no test of the fill level.
void pnm_writepamrow(const ImageDescription* description, TupleRow row) {
    imageOutputStart(description->stream);

    const std::size_t samplebytes = description->maxval > 255 ? 2 : 1;
    const Sample* next = row.samples;
    std::size_t remaining = static_cast<std::size_t>(description->width) * description->depth;
    while (remaining > 0) {
        std::size_t room = 0;
        unsigned char* space = imageOutputSpace(samplebytes, &room);
        std::size_t count = room / samplebytes;
        if (count > remaining)
            count = remaining;
        if (samplebytes == 1)
            encodeSamples8(next, space, count);
        else
            encodeSamples16(next, space, count);
        imageOutputCommit(count * samplebytes);
        next += count;
        remaining -= count;
    }
    imageOutputFlush();
}
