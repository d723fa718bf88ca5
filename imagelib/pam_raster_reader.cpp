#include "imagelib/image_input.h"
#include "imagelib/imagelib.h"
#include "imagelib/pam_input.h"

#include <cstdint>

namespace {

struct RasterInput {
    std::uint64_t tuples = 0;      // the image's, width x height
    std::uint64_t tuplebytes = 1;  // depth samples of 1 or 2 bytes
    std::uint64_t bytes = 0;       // the raster's, tuples x tuplebytes
    std::uint64_t done = 0;        // raster bytes read so far
};

RasterInput raster;

}  // namespace

void pamInputStartRaster(const ImageDescription* description) {
    raster.tuples = static_cast<std::uint64_t>(description->width) * static_cast<std::uint64_t>(description->height);
    raster.tuplebytes = static_cast<std::uint64_t>(description->depth) * (description->maxval > 255 ? 2 : 1);
    // A count of bytes must fit 64 bits: no file holds more.
    if (raster.tuples > UINT64_MAX / raster.tuplebytes)
        pm_error("The PAM header describes a raster of more than 2^64 bytes (%u x %d tuples of %u samples)",
                 description->width, description->height, description->depth);
    raster.bytes = raster.tuples * raster.tuplebytes;
    raster.done = 0;
}

std::uint64_t pnm_rasterbytes(const ImageDescription* description) {
    const std::uint64_t tuples =
        static_cast<std::uint64_t>(description->width) * static_cast<std::uint64_t>(description->height);
    return tuples * description->depth * (description->maxval > 255 ? 2 : 1);
}

void pnm_readpamraster(const ImageDescription* description, void* bytes, std::size_t size) {
    if (description->plain != 0) {
        pamReadPlainRaster(description, bytes, size);
        return;
    }
    // What follows the raster is not the image's to read: it may be
    // another image, left in the stream for whoever reads next.
    if (size > raster.bytes - raster.done)
        pm_error("INTERNAL ERROR: a read of %zu bytes of the raster, which has %llu left", size,
                 static_cast<unsigned long long>(raster.bytes - raster.done));
    const std::size_t got = imageInputRead(bytes, size);
    raster.done += got;
    if (got < size)
        pm_error("The raster ended early: %llu of the image's %llu tuples arrived",
                 static_cast<unsigned long long>(raster.done / raster.tuplebytes),
                 static_cast<unsigned long long>(raster.tuples));
}
