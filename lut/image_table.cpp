#include "lut/image_table.h"

#include "imagelib/imagelib.h"

#include <vector>

namespace {

// Pixels a block of the raster.
constexpr std::size_t BLOCK_PIXELS = 16384;

const char* layoutName(LutFrom from) {
    switch (from) {
    case LutFrom::Row: return "row";
    case LutFrom::Hald: return "hald";
    case LutFrom::Strip: return "strip";
    case LutFrom::Tiles: return "tiles";
    case LutFrom::Shape: break;
    }
    return "";
}

[[noreturn]] void refuseShape(const ImageDescription& in) {
    pm_error(
        "This image (%u x %d) is no LUT image that tuplefold knows by its shape: tuplegen's row (N^3 x 1), a Hald "
        "image (L^3 x L^3) or a strip (N^2 x N). Give -from row for tuplegen's row folded into a picture, -from "
        "tiles for a square of tiles",
        in.width, in.height);
}

[[noreturn]] void refuseSize(std::uint64_t size) {
    pm_error("This image holds a table of %llu entries a side; tuplefold takes tables of 2 to %u",
             static_cast<unsigned long long>(size), LUT_SIZE_MAX);
}

// Reads a block of pixels as red, green and blue samples, each checked
// against the maxval.
void readPixels(const ImageDescription& in, std::uint16_t* colours, std::size_t count,
                std::vector<unsigned char>* raw) {
    const bool wide = in.maxval > 255;
    const std::size_t samples = count * in.depth;
    raw->resize(samples * (wide ? 2 : 1));
    pnm_readpamraster(&in, raw->data(), raw->size());
    const unsigned char* bytes = raw->data();
    std::uint32_t highest = 0;
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        std::uint32_t sample[4];
        for (std::size_t plane = 0; plane < in.depth; ++plane) {
            const std::size_t i = pixel * in.depth + plane;
            sample[plane] = wide ? static_cast<std::uint32_t>(bytes[2 * i]) << 8 | bytes[2 * i + 1] : bytes[i];
            highest = sample[plane] > highest ? sample[plane] : highest;
        }
        const bool grey = in.depth < 3;
        for (std::size_t plane = 0; plane < 3; ++plane)
            colours[3 * pixel + plane] = static_cast<std::uint16_t>(grey ? sample[0] : sample[plane]);
    }
    if (highest > in.maxval)
        pm_error("The raster holds a sample of %u, above the image's maxval of %u", highest, in.maxval);
}

}  // namespace

LutLayout imageLayout(const ImageDescription& in, LutFrom from) {
    if (in.depth < 1 || in.depth > 4)
        pm_error("A LUT image has depth 3 (red, green, blue), 1 (grey) or 2 and 4 (with alpha); this one has depth %u",
                 in.depth);
    const std::uint64_t width = in.width;
    const std::uint64_t height = static_cast<std::uint64_t>(in.height);
    LutLayout layout{LutLayoutKind::Row, 0, false};
    const bool named = from != LutFrom::Shape;
    if (!named) {
        if (height == 1)
            from = LutFrom::Row;
        else if (width == height)
            from = LutFrom::Hald;
        else if (width == height * height)
            from = LutFrom::Strip;
        else
            refuseShape(in);
    }
    switch (from) {
    case LutFrom::Row: {
        const std::uint64_t pixels = width * height;
        const std::uint32_t size = wholeCubeRoot(pixels);
        if (size == 0 && !named)
            refuseShape(in);
        if (size == 0)
            pm_error(
                "-from row takes an image of N^3 pixels, tuplegen's row or its picture; this one has %llu (%u x %d)",
                static_cast<unsigned long long>(pixels), in.width, in.height);
        layout = {LutLayoutKind::Row, size, false};
        break;
    }
    case LutFrom::Hald:
    case LutFrom::Tiles: {
        const std::uint32_t level = width == height ? wholeCubeRoot(width) : 0;
        if (level == 0) {
            if (!named)
                refuseShape(in);
            pm_error("-from %s takes a square image of L^3 x L^3 pixels (such as 512 x 512); this one is %u x %d",
                     layoutName(from), in.width, in.height);
        }
        layout = {from == LutFrom::Hald ? LutLayoutKind::Hald : LutLayoutKind::Tiles, level * level, false};
        break;
    }
    case LutFrom::Strip: {
        if (width != height * height)
            pm_error("-from strip takes an image of N^2 x N pixels (such as 256 x 16); this one is %u x %d", in.width,
                     in.height);
        layout = {LutLayoutKind::Strip, static_cast<std::uint32_t>(height), false};
        break;
    }
    case LutFrom::Shape: break;
    }
    if (layout.size > LUT_SIZE_MAX)
        refuseSize(layout.size);
    return layout;
}

LutTable readImageTable(const ImageDescription& in, const LutLayout& layout) {
    LutTable table;
    table.size = layout.size;
    table.maxval = in.maxval;
    const std::uint64_t n = layout.size;
    const std::uint64_t entries = n * n * n;
    table.samples.assign(static_cast<std::size_t>(3 * entries), 0);
    std::vector<std::uint16_t> colours(3 * BLOCK_PIXELS);
    std::vector<unsigned char> raw;
    for (std::uint64_t pixel = 0; pixel < entries;) {
        const std::size_t count =
            entries - pixel < BLOCK_PIXELS ? static_cast<std::size_t>(entries - pixel) : BLOCK_PIXELS;
        readPixels(in, colours.data(), count, &raw);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t entry = lutEntryAtPixel(layout, in.width, pixel + i);
            for (std::size_t plane = 0; plane < 3; ++plane)
                table.samples[static_cast<std::size_t>(3 * entry + plane)] = colours[3 * i + plane];
        }
        pixel += count;
    }
    return table;
}

std::size_t readImageEntries(const ImageDescription& in, LutEntry* entries, std::size_t room,
                             std::uint64_t* remaining) {
    static std::vector<std::uint16_t> colours;
    static std::vector<unsigned char> raw;
    const std::size_t count = *remaining < room ? static_cast<std::size_t>(*remaining) : room;
    colours.resize(3 * count);
    readPixels(in, colours.data(), count, &raw);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t plane = 0; plane < 3; ++plane)
            entries[i].numerator[plane] = colours[3 * i + plane];
        entries[i].denominator = in.maxval;
    }
    *remaining -= count;
    return count;
}
