// The header of an image in any of the formats that a look-up table comes
// in: PAM, and PGM and PPM, raw or plain; and the plain formats' raster.
#include "imagelib/image_input.h"
#include "imagelib/imagelib.h"
#include "imagelib/pam_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bytes of a plain raster's text read at a time, at most.
constexpr std::size_t PLAIN_READ_BYTES = 64 * 1024;

struct PlainRaster {
    std::uint64_t samples = 0;  // of the image, width x height x depth
    std::uint64_t done = 0;     // samples read so far
    std::vector<char> text;     // read and not yet taken: text[next] to text[fill]
    std::size_t next = 0;
    std::size_t fill = 0;
    bool ended = false;
};

PlainRaster plain;

// Reads more of a plain raster's text, all that was held having been
// taken: no more than the samples left must hold (a digit each, and a
// blank between two), so that nothing past the image is read, and one
// byte in the last sample's digits. False at the end of the input.
bool readPlainText() {
    // Called when all that is held has been taken.
    plain.next = 0;
    plain.fill = 0;
    // Samples not begun; the text holds a digit of each and a blank before
    // each but the first, or, in the last sample's digits, perhaps more.
    const std::uint64_t left = plain.samples - plain.done;
    const std::size_t want =
        left == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(2 * left - 1, PLAIN_READ_BYTES));
    if (want > plain.text.size())
        plain.text.resize(want);
    const std::size_t got = imageInputRead(plain.text.data(), want);
    plain.fill = got;
    plain.ended = got < want;
    return got > 0;
}

// The next byte of a plain raster's text, or -1 at the end of the input.
int plainByte() {
    if (plain.next == plain.fill && (plain.ended || !readPlainText()))
        return -1;
    return static_cast<unsigned char>(plain.text[plain.next++]);
}

bool isWhitespace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The format of the magic number P2, P3, P5 or P6.
const char* formatName(int second) {
    switch (second) {
    case '2': return "plain PGM";
    case '3': return "plain PPM";
    case '5': return "PGM";
    default: return "PPM";
    }
}

// The next number of a PGM or PPM header, after whitespace and comments
// ('#' to the end of the line): decimal digits, from 1 to highest, ended
// by whitespace, of which the one after the maxval is the last header byte.
std::uint64_t headerNumber(int second, const char* what, std::uint64_t highest) {
    int c = imageInputByte(1);
    while (isWhitespace(c) || c == '#') {
        if (c == '#')
            while (c >= 0 && c != '\n')
                c = imageInputByte(1);
        c = imageInputByte(1);
    }
    std::uint64_t value = 0;
    bool valid = c >= '0' && c <= '9';
    for (; c >= '0' && c <= '9'; c = imageInputByte(1))
        if (valid && value <= (highest - static_cast<std::uint64_t>(c - '0')) / 10)
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        else
            valid = false;
    if (c < 0)
        pm_error("The %s header ends before its %s", formatName(second), what);
    if (!valid || value == 0 || !isWhitespace(c))
        pm_error("The %s header's %s is not a whole number from 1 to %llu", formatName(second), what,
                 static_cast<unsigned long long>(highest));
    return value;
}

}  // namespace

bool pnm_readimageinit(std::FILE* stream, ImageDescription* description, unsigned char* first, std::size_t* count) {
    imageInputStart(stream);
    *count = 0;
    // Any image holds at least two bytes; a .cube is read to its end.
    const int one = imageInputByte(2);
    if (one < 0)
        pm_error("The input is empty: there is no image to read");
    first[(*count)++] = static_cast<unsigned char>(one);
    if (one != 'P')
        return false;
    const int second = imageInputByte(1);
    if (second < 0)
        return false;
    first[(*count)++] = static_cast<unsigned char>(second);
    if (second == '7') {
        readMagicLineEnd();
        pamReadHeaderLines(stream, description);
        return true;
    }
    if (second == '1' || second == '4')
        pm_error("The input is a %s image (magic number P%c): a look-up table is a PAM, PGM or PPM image",
                 second == '1' ? "plain PBM" : "PBM", second);
    if (second != '2' && second != '3' && second != '5' && second != '6')
        return false;

    const auto width = headerNumber(second, "width", UINT32_MAX);
    const auto height = headerNumber(second, "height", INT32_MAX);
    const auto maxval = headerNumber(second, "maxval", 65535);
    description->recordsize = sizeof(*description);
    description->filledsize = sizeof(*description);
    description->stream = stream;
    description->formatcode = 'P' << 8 | second;
    description->plain = second == '2' || second == '3' ? 1 : 0;
    description->width = static_cast<std::uint32_t>(width);
    description->height = static_cast<std::int32_t>(height);
    description->depth = second == '2' || second == '5' ? 1 : 3;
    description->maxval = static_cast<std::uint32_t>(maxval);
    description->samplebits = description->maxval > 255 ? 16 : 8;
    std::strcpy(description->tupletype, description->depth == 1 ? "GRAYSCALE" : "RGB");
    pamInputStartRaster(description);
    plain.samples = width * height * description->depth;
    plain.done = 0;
    plain.next = 0;
    plain.fill = 0;
    plain.ended = false;
    return true;
}

void pamReadPlainRaster(const ImageDescription* description, void* bytes, std::size_t size) {
    auto* to = static_cast<unsigned char*>(bytes);
    const bool wide = description->maxval > 255;
    for (std::size_t at = 0; at < size; at += wide ? 2 : 1) {
        int c = plainByte();
        while (isWhitespace(c))
            c = plainByte();
        if (c < 0)
            pm_error("The raster ended early: %llu of the image's %llu tuples arrived",
                     static_cast<unsigned long long>(plain.done / description->depth),
                     static_cast<unsigned long long>(plain.samples / description->depth));
        std::uint32_t sample = 0;
        const bool valid = c >= '0' && c <= '9';
        // The sample is taken once its digits are, so the last one's end
        // is the end of the text that the samples left must hold.
        ++plain.done;
        for (; c >= '0' && c <= '9'; c = plainByte())
            sample = sample > 65535 ? sample : sample * 10 + static_cast<std::uint32_t>(c - '0');
        if (!valid || (c >= 0 && !isWhitespace(c)))
            pm_error("The plain raster holds a character that is no part of a sample (byte %d)", c);
        if (sample > description->maxval)
            pm_error("The raster holds a sample of %u, above the image's maxval of %u", sample, description->maxval);
        if (wide) {
            to[at] = static_cast<unsigned char>(sample >> 8);
            to[at + 1] = static_cast<unsigned char>(sample);
        } else {
            to[at] = static_cast<unsigned char>(sample);
        }
    }
}
