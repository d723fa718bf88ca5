#include "lut/lut_conversion.h"

#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "lut/cube_reader.h"
#include "lut/lut_writers.h"

#include <vector>

namespace {

// The entries a side of the output, for an input of `size`.
std::uint32_t outputSize(const LutRequest& request, std::uint32_t size) {
    if (request.output == LutOutput::Hald) {
        if (request.level != 0)
            return request.level * request.level;
        if (wholeSquareRoot(size) == 0) {
            const std::uint32_t nearest = wholeSquareRoot(nearestSquareSize(size));
            pm_error(
                "-hald makes a Hald CLUT of level L, L^2 entries a side; this table has %u, which is no square: "
                "give -level 2 to 16 (-level %u makes %u)",
                size, nearest, nearest * nearest);
        }
        return size;
    }
    if (request.output == LutOutput::Tiles && request.size == 0 && wholeSquareRoot(size) == 0)
        pm_error(
            "-tiles makes s x s tiles of N = s^2 entries a side; this table has %u, which is no square: give "
            "-size with a square (the nearest is %u)",
            size, nearestSquareSize(size));
    return request.size != 0 ? request.size : size;
}

LutLayout outputLayout(const LutRequest& request, std::uint32_t size) {
    switch (request.output) {
    case LutOutput::Hald: return {LutLayoutKind::Hald, size, false};
    case LutOutput::Strip: return {LutLayoutKind::Strip, size, request.flip};
    case LutOutput::Tiles: return {LutLayoutKind::Tiles, size, request.flip};
    case LutOutput::Cube: break;
    }
    return {LutLayoutKind::Hald, size, false};  // a .cube counts as a Hald image does
}

// Whether the output takes entries in the order red fastest, one a pixel
// or a line: a Hald image or a .cube.
bool outputInTableOrder(const LutRequest& request) {
    return request.output == LutOutput::Hald || request.output == LutOutput::Cube;
}

// Starts the output for a table of `size` entries a side: the .cube's
// first line, or the image's header; returns the image's record.
ImageDescription startOutput(const LutRequest& request, std::uint32_t size, std::FILE* output) {
    if (request.output == LutOutput::Cube) {
        startCubeText(size, output);
        return {};
    }
    const ImageDescription out = describeLutImage(outputLayout(request, size), output);
    pnm_writepaminit(&out);
    return out;
}

void appendEntries(const LutRequest& request, const ImageDescription& out, const LutEntry* entries, std::size_t count) {
    if (request.output == LutOutput::Cube)
        appendCubeLines(entries, count);
    else
        appendLutPixels(out, entries, count);
}

// Writes the whole output from a table held.
void writeResampled(const LutRequest& request, const LutTable& table, std::uint32_t size, std::FILE* output) {
    const LutResampling resampling{&table, size, lutIsIdentity(table)};
    const ImageDescription out = startOutput(request, size, output);
    const LutLayout layout = outputLayout(request, size);
    const std::uint64_t width = request.output == LutOutput::Cube ? 0 : out.width;
    const std::uint64_t n = size;
    const std::uint64_t total = n * n * n;
    std::vector<LutEntry> block(LUT_BLOCK_ENTRIES);
    for (std::uint64_t pixel = 0; pixel < total;) {
        const std::size_t count =
            total - pixel < LUT_BLOCK_ENTRIES ? static_cast<std::size_t>(total - pixel) : LUT_BLOCK_ENTRIES;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t entry =
                request.output == LutOutput::Cube ? pixel + i : lutEntryAtPixel(layout, width, pixel + i);
            block[i] = lutResampledEntry(resampling, entry);
        }
        appendEntries(request, out, block.data(), count);
        pixel += count;
    }
}

void convertImage(const ImageDescription& in, const LutRequest& request, std::FILE* output) {
    const LutLayout layout = imageLayout(in, request.from);
    const std::uint32_t size = outputSize(request, layout.size);
    if (layout.kind == LutLayoutKind::Hald && outputInTableOrder(request) && size == layout.size) {
        const ImageDescription out = startOutput(request, size, output);
        const std::uint64_t n = size;
        std::uint64_t remaining = n * n * n;
        std::vector<LutEntry> block(LUT_BLOCK_ENTRIES);
        while (remaining > 0) {
            const std::size_t count = readImageEntries(in, block.data(), block.size(), &remaining);
            appendEntries(request, out, block.data(), count);
        }
        return;
    }
    const LutTable table = readImageTable(in, layout);
    writeResampled(request, table, size, output);
}

void convertCube(const unsigned char* first, std::size_t count, const LutRequest& request, std::FILE* output) {
    CubeReader reader;
    startCubeReader(&reader, first, count);
    if (request.from != LutFrom::Shape)
        pm_error("-from says how an image holds its table; the input is a .cube file, which says it itself");
    const std::uint32_t size = outputSize(request, reader.size);
    const std::uint64_t n = reader.size;
    if (outputInTableOrder(request) && size == reader.size) {
        const ImageDescription out = startOutput(request, size, output);
        std::uint64_t remaining = n * n * n;
        std::vector<LutEntry> block(LUT_BLOCK_ENTRIES);
        std::vector<double> values(3 * LUT_BLOCK_ENTRIES);
        while (remaining > 0) {
            const std::size_t part =
                remaining < LUT_BLOCK_ENTRIES ? static_cast<std::size_t>(remaining) : LUT_BLOCK_ENTRIES;
            readCubeEntries(&reader, values.data(), part);
            for (std::size_t i = 0; i < part; ++i) {
                block[i].denominator = 0;
                for (std::size_t plane = 0; plane < 3; ++plane)
                    block[i].value[plane] = values[3 * i + plane];
            }
            appendEntries(request, out, block.data(), part);
            remaining -= part;
        }
        finishCubeReader(&reader);
        return;
    }
    LutTable table;
    table.size = reader.size;
    table.values.resize(static_cast<std::size_t>(3 * n * n * n));
    readCubeEntries(&reader, table.values.data(), static_cast<std::size_t>(n * n * n));
    finishCubeReader(&reader);
    writeResampled(request, table, size, output);
}

}  // namespace

void convertLut(std::FILE* input, const LutRequest& request, std::FILE* output) {
    ImageDescription in{};
    unsigned char first[2];
    std::size_t count = 0;
    if (pnm_readimageinit(input, &in, first, &count))
        convertImage(in, request, output);
    else
        convertCube(first, count, request, output);
}
