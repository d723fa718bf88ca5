/*
 * Folds an image by changing its header alone: describePicture picks new columns and rows for the
 * same number of tuples, and writePicture copies the raster through byte for byte. Depth, maxval
 * and sample size carry over from the input's record.
 */
#include "fold/picture.h"

#include "fold/fold_shape.h"
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"

ImageDescription describePicture(const ImageDescription& in, std::uint32_t width, std::FILE* stream) {
    const std::uint64_t tuples = static_cast<std::uint64_t>(in.width) * static_cast<std::uint64_t>(in.height);
    FoldShape shape{};
    if (width != 0) {
        if (tuples % width != 0)
            pm_error("-width %u does not divide the image's %llu tuples", width,
                     static_cast<unsigned long long>(tuples));
        shape = {width, tuples / width};
    } else {
        shape = foldShape(in.width, static_cast<std::uint32_t>(in.height));
    }
    // Rows have the tighter limit because the record's height is signed: -width 1 on 2^31 tuples
    // is refused here.
    if (shape.columns > UINT32_MAX || shape.rows > INT32_MAX)
        pm_error("The image's %llu tuples fold into %llu x %llu, which a PAM header can't hold (at most %u x %d)",
                 static_cast<unsigned long long>(tuples), static_cast<unsigned long long>(shape.columns),
                 static_cast<unsigned long long>(shape.rows), UINT32_MAX, INT32_MAX);
    ImageDescription out = in;
    out.stream = stream;
    out.width = static_cast<std::uint32_t>(shape.columns);
    out.height = static_cast<std::int32_t>(shape.rows);
    return out;
}

void writePicture(const ImageDescription& in) {
    // Read straight into the output buffer: no copy between the two.
    std::uint64_t remaining = pnm_rasterbytes(&in);
    while (remaining > 0) {
        std::size_t room = 0;
        // Asks for at least one byte and then uses all the room reported. A part may end inside a
        // tuple, which is harmless because the bytes pass on in order.
        unsigned char* space = imageOutputSpace(1, &room);
        const std::size_t part = remaining < room ? static_cast<std::size_t>(remaining) : room;
        pnm_readpamraster(&in, space, part);
        imageOutputCommit(part);
        remaining -= part;
    }
}
