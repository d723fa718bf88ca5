#include "lut/lut_writers.h"

#include "imagelib/image_output.h"
#include "lut/cube_text.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Bytes of the text of a fraction, 0 to 1.
constexpr std::size_t FRACTION_BYTES = 8;

// The texts, or scaled samples, of every fraction k / denominator, made once
// for a denominator: the entries of one table share theirs.
struct FractionCache {
    std::uint32_t denominator = 0;
    std::uint32_t maxval = 0;
    std::vector<char> texts;
    std::vector<std::uint16_t> samples;
};

FractionCache cubeCache;
FractionCache imageCache;

const char* fractionText(std::uint32_t numerator, std::uint32_t denominator) {
    if (cubeCache.denominator != denominator) {
        cubeCache.denominator = denominator;
        cubeCache.texts.resize((static_cast<std::size_t>(denominator) + 1) * FRACTION_BYTES);
        for (std::uint32_t k = 0; k <= denominator; ++k)
            cubeFractionText(k, denominator, &cubeCache.texts[k * FRACTION_BYTES]);
    }
    return &cubeCache.texts[numerator * FRACTION_BYTES];
}

std::uint16_t fractionSample(std::uint32_t numerator, std::uint32_t denominator, std::uint32_t maxval) {
    if (imageCache.denominator != denominator || imageCache.maxval != maxval) {
        imageCache.denominator = denominator;
        imageCache.maxval = maxval;
        imageCache.samples.resize(static_cast<std::size_t>(denominator) + 1);
        // Half up, as ImageMagick rounds.
        for (std::uint32_t k = 0; k <= denominator; ++k)
            imageCache.samples[k] = static_cast<std::uint16_t>((2 * std::uint64_t{k} * maxval + denominator) /
                                                               (2 * std::uint64_t{denominator}));
    }
    return imageCache.samples[numerator];
}

}  // namespace

void startCubeText(std::uint32_t size, std::FILE* stream) {
    imageOutputStart(stream);
    char heading[32];
    const int length = std::snprintf(heading, sizeof heading, "LUT_3D_SIZE %u\n", size);
    imageOutputAppend(heading, static_cast<std::size_t>(length));
}

void appendCubeLines(const LutEntry* entries, std::size_t count) {
    std::size_t room = 0;
    char* start = reinterpret_cast<char*>(imageOutputSpace(count * (3 * CUBE_VALUE_TEXT_MAX + 3), &room));
    char* line = start;
    for (std::size_t i = 0; i < count; ++i) {
        const LutEntry& entry = entries[i];
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if (entry.denominator != 0) {
                std::memcpy(line, fractionText(entry.numerator[plane], entry.denominator), FRACTION_BYTES);
                line += FRACTION_BYTES;
            } else {
                line += cubeValueText(entry.value[plane], line);
            }
            *line++ = plane < 2 ? ' ' : '\n';
        }
    }
    imageOutputCommit(static_cast<std::size_t>(line - start));
}

std::uint32_t lutImageMaxval(const LutLayout& layout) {
    if (layout.kind != LutLayoutKind::Hald && 255 % (layout.size - 1) == 0)
        return 255;
    return 65535;
}

ImageDescription describeLutImage(const LutLayout& layout, std::FILE* stream) {
    const LutImageShape shape = lutImageShape(layout);
    ImageDescription out{};
    out.recordsize = sizeof out;
    out.filledsize = sizeof out;
    out.stream = stream;
    out.formatcode = PAM_FORMAT;
    out.plain = 0;
    out.width = static_cast<std::uint32_t>(shape.width);
    out.height = static_cast<std::int32_t>(shape.height);
    out.depth = 3;
    out.maxval = lutImageMaxval(layout);
    out.samplebits = out.maxval > 255 ? 16 : 8;
    std::memcpy(out.tupletype, "RGB", 4);
    return out;
}

void appendLutPixels(const ImageDescription& out, const LutEntry* entries, std::size_t count) {
    const bool wide = out.maxval > 255;
    std::size_t room = 0;
    unsigned char* space = imageOutputSpace(count * (wide ? 6 : 3), &room);
    for (std::size_t i = 0; i < count; ++i) {
        const LutEntry& entry = entries[i];
        for (std::size_t plane = 0; plane < 3; ++plane) {
            std::uint32_t sample = 0;
            if (entry.denominator != 0) {
                sample = fractionSample(entry.numerator[plane], entry.denominator, out.maxval);
            } else {
                const double v = entry.value[plane];
                const double clamped = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
                sample = static_cast<std::uint32_t>(std::lround(clamped * out.maxval));
            }
            if (wide) {
                *space++ = static_cast<unsigned char>(sample >> 8);
                *space++ = static_cast<unsigned char>(sample);
            } else {
                *space++ = static_cast<unsigned char>(sample);
            }
        }
    }
    imageOutputCommit(count * (wide ? 6 : 3));
}
