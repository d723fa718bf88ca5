#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"

#include <cstdint>

namespace {

// Each encoder runs over a block that fits the buffer's free space, so its
// loop has no test of the fill level and vectorises.
void encode8(const Sample* in, unsigned char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
}

// Two bytes a sample, most significant first.
void encode16(const Sample* in, unsigned char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(in[i]);
    }
}

}  // namespace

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
            encode8(next, space, count);
        else
            encode16(next, space, count);
        imageOutputCommit(count * samplebytes);
        next += count;
        remaining -= count;
    }
    imageOutputFlush();
}
