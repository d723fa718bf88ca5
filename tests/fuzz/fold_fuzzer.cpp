// Runs tuplefold's whole run (runTupleFold) in process on arbitrary input:
// the first byte chooses the options (the folded picture, -hald, -cube,
// -strip or -tiles, -from, -flip, -quiet and "-" for standard input), the
// second a number for -level, -size or -width, and the rest is standard
// input, which is a file in memory at descriptor 0; standard output is one
// at descriptor 1. Error exits are observed rather than taken, so one
// process tries millions of runs.
//
// Besides crashes and sanitizer reports, it checks that a refusal gave
// exactly one message and a run that went through none, and that what it
// wrote is what the formats and tuplefold's manual say, computed here from
// the input as the formats' own statements read it (tests/fuzz/format_model.h):
// - the picture: the input's raster, tuple type, depth and maxval under a
//   header of as many tuples (of the width asked for);
// - a LUT: the shape, depth and maxval of its layout at the size asked for
//   or the input's own; and where it has at most CHECKED_ENTRIES entries,
//   every entry: at the input's own size the input's entry, placed by both
//   layouts, as the output writes it (a .cube's value the smallest
//   six-decimal number not below the exact one, an image's sample the
//   exact value times the maxval, rounded, a .cube's value clamped to 0..1
//   first); at another size the exact identity where the input image is
//   the identity, otherwise the tetrahedral interpolation of the input's
//   table, within the output's rounding.
#include "fold/driver.h"
#include "imagelib/image_output.h"
#include "imagelib/messages.h"
#include "tests/fuzz/format_model.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Output { Picture, Hald, Cube, Strip, Tiles, TwoModes };
enum class Layout { Row, Hald, Strip, Tiles };

// Outputs of this many entries or fewer are checked entry by entry.
constexpr std::uint64_t CHECKED_ENTRIES = 36 * 36 * 36;

// The numbers that -level, -size and -width are given: the small sizes
// most (a run costs as many entries as its output has), the edges of each
// range, and texts that none of them takes.
const char* const NUMBERS[] = {"2",   "3",   "4",   "5",   "6",    "7",    "8", "9",          "16",
                               "17",  "27",  "33",  "64",  "65",   "1",    "0", "15",         "25",
                               "129", "256", "257", "512", "4096", "0009", "x", "4294967296", "18"};

struct Request {
    std::vector<std::string> texts;
    Output output = Output::Picture;
    bool fromGiven = false;  // -from, with a layout's name or another
    bool named = false;      // -from with a layout's name
    Layout from = Layout::Row;
    bool flip = false;
    const char* number = nullptr;  // the text given to -level, -size or -width
};

Request readRequest(std::uint8_t options, std::uint8_t number) {
    constexpr Output OUTPUTS[8] = {Output::Picture, Output::Hald,     Output::Cube, Output::Strip,
                                   Output::Tiles,   Output::TwoModes, Output::Hald, Output::Cube};
    Request request;
    request.output = OUTPUTS[options & 7];
    request.texts.emplace_back("tuplefold");
    if (options & 0x80)
        request.texts.emplace_back("-quiet");
    switch (request.output) {
    case Output::Picture: break;
    case Output::Hald: request.texts.emplace_back("-hald"); break;
    case Output::Cube: request.texts.emplace_back("-cube"); break;
    case Output::Strip: request.texts.emplace_back("-strip"); break;
    case Output::Tiles: request.texts.emplace_back("-tiles"); break;
    case Output::TwoModes:
        request.texts.emplace_back("-hald");
        request.texts.emplace_back("-cube");
        break;
    }
    const unsigned from = options >> 3 & 7;
    constexpr const char* FROM_NAMES[6] = {nullptr, "row", "hald", "strip", "tiles", "cube"};
    if (from >= 1 && from <= 5) {
        request.texts.emplace_back("-from");
        request.texts.emplace_back(FROM_NAMES[from]);
        request.fromGiven = true;
        request.named = from <= 4;
        request.from = static_cast<Layout>(from - 1);
    }
    if (options & 0x40) {
        request.flip = true;
        request.texts.emplace_back("-flip");
    }
    if (number != 0) {
        request.number = NUMBERS[(number - 1) % (sizeof NUMBERS / sizeof NUMBERS[0])];
        request.texts.emplace_back(request.output == Output::Picture ? "-width"
                                   : request.output == Output::Hald  ? "-level"
                                                                     : "-size");
        request.texts.emplace_back(request.number);
    }
    if (options & 0x80)
        request.texts.emplace_back("-");
    return request;
}

std::string commandLine(const Request& request) {
    std::string line = "command line:";
    for (const std::string& text : request.texts)
        line += " [" + text + "]";
    return line;
}

// The value of a text of decimal digits, or 0.
std::uint64_t numberValue(const char* text) {
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > UINT64_MAX / 20)
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    return value;
}

std::uint64_t exactRoot(std::uint64_t n, int power) {
    for (std::uint64_t root = 1; root <= n; ++root) {
        const std::uint64_t raised = power == 2 ? root * root : root * root * root;
        if (raised == n)
            return root;
        if (raised > n)
            break;
    }
    return 0;
}

// Pixel number (row by row) of entry (r, g, b) in an image of the layout
// with n entries a side, as the manual places them.
std::uint64_t pixelOf(Layout layout, std::uint64_t n, const std::uint64_t at[3], bool flip) {
    const std::uint64_t r = at[0];
    const std::uint64_t g = at[1];
    const std::uint64_t b = at[2];
    switch (layout) {
    case Layout::Row: return r * n * n + g * n + b;
    case Layout::Hald: return r + g * n + b * n * n;
    case Layout::Strip: {
        // Pixel (x, y) holds red x mod N, green y, blue x div N.
        const std::uint64_t y = flip ? n - 1 - g : g;
        return y * n * n + b * n + r;
    }
    case Layout::Tiles: break;
    }
    // Tile b at column b mod s and row b div s; red across, green down.
    const std::uint64_t s = exactRoot(n, 2);
    const std::uint64_t x = b % s * n + r;
    std::uint64_t y = b / s * n + g;
    if (flip)
        y = s * n - 1 - y;
    return y * s * n + x;
}

// The input's table as its format states it.
struct Table {
    std::uint64_t size = 0;
    std::uint64_t maxval = 0;            // an image's; 0 for a .cube
    std::vector<std::uint32_t> samples;  // an image's: red, green, blue of each entry, red fastest
    std::vector<double> values;          // a .cube's
    bool identity = false;               // an image's samples are k * maxval / (N - 1), exactly
};

bool readTable(const std::string& bytes, const Request& request, Table* table, std::string* why) {
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '0' && bytes[1] <= '9') {
        const ImageModel image = readImageModel(bytes);
        if (!image.found) {
            *why = "an image whose header the formats' statements don't read";
            return false;
        }
        Layout layout = request.from;
        if (!request.named) {
            if (image.height == 1)
                layout = Layout::Row;
            else if (image.width == image.height)
                layout = Layout::Hald;
            else if (image.width == image.height * image.height)
                layout = Layout::Strip;
            else {
                *why = "an image of no LUT's shape";
                return false;
            }
        }
        std::uint64_t n = 0;
        if (layout == Layout::Row)
            n = exactRoot(image.width * image.height, 3);
        else if (layout == Layout::Strip)
            n = image.width == image.height * image.height ? image.height : 0;
        else
            n = image.width == image.height ? exactRoot(image.width, 3) * exactRoot(image.width, 3) : 0;
        if (n < 2 || n > 256 || image.depth > 4) {
            *why = "an image that holds no table of 2 to 256 entries a side, or of depth above 4";
            return false;
        }
        const std::uint64_t entries = n * n * n;
        const std::vector<std::uint32_t> samples =
            imageModelSamples(image, bytes, static_cast<std::size_t>(entries * image.depth));
        if (samples.size() < entries * image.depth) {
            *why = "an image whose raster holds " + std::to_string(samples.size()) + " of its " +
                   std::to_string(entries * image.depth) + " samples";
            return false;
        }
        table->size = n;
        table->maxval = image.maxval;
        table->samples.resize(static_cast<std::size_t>(3 * entries));
        table->identity = true;
        std::uint64_t at[3];
        for (at[2] = 0; at[2] < n; ++at[2])
            for (at[1] = 0; at[1] < n; ++at[1])
                for (at[0] = 0; at[0] < n; ++at[0]) {
                    const std::uint64_t pixel = pixelOf(layout, n, at, false);
                    const std::uint64_t entry = at[0] + at[1] * n + at[2] * n * n;
                    for (std::size_t plane = 0; plane < 3; ++plane) {
                        const std::uint32_t sample =
                            samples[static_cast<std::size_t>(pixel * image.depth + (image.depth < 3 ? 0 : plane))];
                        if (sample > image.maxval) {
                            *why = "an image with a sample above its maxval";
                            return false;
                        }
                        table->samples[static_cast<std::size_t>(3 * entry + plane)] = sample;
                        table->identity = table->identity && sample * (n - 1) == at[plane] * image.maxval;
                    }
                }
        return true;
    }
    const CubeModel cube = readCubeModel(bytes);
    if (!cube.whole || cube.size < 2 || cube.size > 256 ||
        cube.values.size() != 3 * cube.size * cube.size * cube.size) {
        *why = "a .cube that the format's statement doesn't read as a table";
        return false;
    }
    table->size = cube.size;
    table->values = cube.values;
    return true;
}

double entryValue(const Table& table, std::uint64_t entry, std::size_t plane) {
    return table.maxval != 0 ? static_cast<double>(table.samples[static_cast<std::size_t>(3 * entry + plane)]) /
                                   static_cast<double>(table.maxval)
                             : table.values[static_cast<std::size_t>(3 * entry + plane)];
}

// The table interpolated tetrahedrally at output entry `at` of a table of m
// entries a side, each axis at k / (m - 1).
void interpolated(const Table& table, std::uint64_t m, const std::uint64_t at[3], double out[3]) {
    const std::uint64_t n = table.size;
    std::uint64_t cell[3];
    double f[3];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // floor(k (N - 1) / (M - 1)), at most N - 2, and the rest as a fraction.
        cell[axis] = std::min(at[axis] * (n - 1) / (m - 1), n - 2);
        f[axis] = static_cast<double>(at[axis] * (n - 1) - cell[axis] * (m - 1)) / static_cast<double>(m - 1);
    }
    const double fr = f[0];
    const double fg = f[1];
    const double fb = f[2];
    for (std::size_t plane = 0; plane < 3; ++plane) {
        auto c = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
            return entryValue(table, (cell[0] + x) + (cell[1] + y) * n + (cell[2] + z) * n * n, plane);
        };
        double v = 0;
        if (fr > fg && fg > fb)
            v = c(0, 0, 0) + fr * (c(1, 0, 0) - c(0, 0, 0)) + fg * (c(1, 1, 0) - c(1, 0, 0)) +
                fb * (c(1, 1, 1) - c(1, 1, 0));
        else if (fr > fb && fb >= fg)
            v = c(0, 0, 0) + fr * (c(1, 0, 0) - c(0, 0, 0)) + fb * (c(1, 0, 1) - c(1, 0, 0)) +
                fg * (c(1, 1, 1) - c(1, 0, 1));
        else if (fb >= fr && fr > fg)
            v = c(0, 0, 0) + fb * (c(0, 0, 1) - c(0, 0, 0)) + fr * (c(1, 0, 1) - c(0, 0, 1)) +
                fg * (c(1, 1, 1) - c(1, 0, 1));
        else if (fb > fg && fg >= fr)
            v = c(0, 0, 0) + fb * (c(0, 0, 1) - c(0, 0, 0)) + fg * (c(0, 1, 1) - c(0, 0, 1)) +
                fr * (c(1, 1, 1) - c(0, 1, 1));
        else if (fg >= fb && fb > fr)
            v = c(0, 0, 0) + fg * (c(0, 1, 0) - c(0, 0, 0)) + fb * (c(0, 1, 1) - c(0, 1, 0)) +
                fr * (c(1, 1, 1) - c(0, 1, 1));
        else
            v = c(0, 0, 0) + fg * (c(0, 1, 0) - c(0, 0, 0)) + fr * (c(1, 1, 0) - c(0, 1, 0)) +
                fb * (c(1, 1, 1) - c(1, 1, 0));
        out[plane] = v;
    }
}

// What one output entry must be: an exact fraction, a .cube's number as
// read, or an interpolated number.
struct Expected {
    enum { Fraction, Number, Interpolated } kind;
    std::uint64_t numerator[3];
    std::uint64_t denominator;
    double value[3];
};

Expected expectedEntry(const Table& table, std::uint64_t m, const std::uint64_t at[3]) {
    const std::uint64_t n = table.size;
    Expected expected{};
    if (m == n) {
        const std::uint64_t entry = at[0] + at[1] * n + at[2] * n * n;
        expected.kind = table.maxval != 0 ? Expected::Fraction : Expected::Number;
        expected.denominator = table.maxval;
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if (table.maxval != 0)
                expected.numerator[plane] = table.samples[static_cast<std::size_t>(3 * entry + plane)];
            else
                expected.value[plane] = table.values[static_cast<std::size_t>(3 * entry + plane)];
        }
    } else if (table.identity) {
        expected.kind = Expected::Fraction;
        expected.denominator = m - 1;
        for (std::size_t plane = 0; plane < 3; ++plane)
            expected.numerator[plane] = at[plane];
    } else {
        expected.kind = Expected::Interpolated;
        interpolated(table, m, at, expected.value);
    }
    return expected;
}

double clamped(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Whether a .cube's text of `millionths` is the entry's plane.
bool cubeValueHolds(const Expected& expected, std::size_t plane, std::int64_t millionths) {
    switch (expected.kind) {
    case Expected::Fraction: {
        const std::uint64_t scaled = expected.numerator[plane] * 1000000;
        return millionths == static_cast<std::int64_t>((scaled + expected.denominator - 1) / expected.denominator);
    }
    case Expected::Number: return millionths == ceilingMillionths(expected.value[plane]);
    case Expected::Interpolated: break;
    }
    const double v = expected.value[plane];
    const double text = static_cast<double>(millionths) / 1e6;
    const double slack = 1e-9 * std::max(1.0, std::fabs(v));
    return text >= v - slack && text <= v + 1e-6 + slack;
}

// Whether an image's sample is the entry's plane at the maxval.
bool sampleHolds(const Expected& expected, std::size_t plane, std::uint64_t maxval, std::uint64_t sample) {
    if (expected.kind == Expected::Fraction) {
        const std::uint64_t scaled = expected.numerator[plane] * maxval;
        const std::uint64_t low = scaled / expected.denominator;
        const std::uint64_t twice = 2 * (scaled % expected.denominator);
        // round(v * maxval); a half may go either way.
        return twice < expected.denominator   ? sample == low
               : twice > expected.denominator ? sample == low + 1
                                              : sample == low || sample == low + 1;
    }
    const double e = clamped(expected.value[plane]) * static_cast<double>(maxval);
    const double slack = expected.kind == Expected::Number ? 1e-9 : 1e-9 * static_cast<double>(maxval);
    return std::fabs(static_cast<double>(sample) - e) <= 0.5 + slack;
}

// A .cube value as written: an optional minus, digits, a point and six
// decimals; false for anything else.
bool readCubeText(const std::string& text, std::int64_t* millionths) {
    std::size_t at = text[0] == '-' ? 1 : 0;
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == at || text.size() != point + 7 || point - at > 10)
        return false;
    std::int64_t value = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (i == point)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *millionths = at == 1 ? -value : value;
    return true;
}

void checkPicture(const Request& request, const std::string& in, const MemoryFile& output, const std::string& context) {
    const ImageModel image = readImageModel(in);
    if (!image.found || image.magic != '7')
        brokenProperty("folded an input that is no PAM image", context);
    const std::uint64_t raster = image.width * image.height * image.depth * (image.maxval > 255 ? 2 : 1);
    const std::string out = takeContents(output);
    const ImageModel picture = readImageModel(out);
    if (!picture.found || picture.magic != '7' || picture.depth != image.depth || picture.maxval != image.maxval ||
        picture.tupletype != image.tupletype || picture.width * picture.height != image.width * image.height)
        brokenProperty("the picture's header does not keep the input's tuples, depth, maxval and tuple type", context);
    if (request.number != nullptr && picture.width != numberValue(request.number))
        brokenProperty("the picture is " + std::to_string(picture.width) + " wide for -width " + request.number,
                       context);
    if (out.size() != picture.rasterStart + raster || in.size() < image.rasterStart + raster ||
        out.compare(picture.rasterStart, static_cast<std::size_t>(raster), in, image.rasterStart,
                    static_cast<std::size_t>(raster)) != 0)
        brokenProperty("the picture's raster is not the input's", context);
}

void checkLut(const Request& request, const std::string& in, const MemoryFile& output, const std::string& context) {
    Table table;
    std::string why;
    if (!readTable(in, request, &table, &why))
        brokenProperty("made a LUT of " + why, context);
    std::uint64_t m = table.size;
    if (request.number != nullptr) {
        const std::uint64_t given = numberValue(request.number);
        m = request.output == Output::Hald ? given * given : given;
        const bool inRange = request.output == Output::Hald ? given >= 2 && given <= 16 : given >= 2 && given <= 256;
        if (!inRange)
            brokenProperty(std::string("took the number ") + request.number, context);
    }
    if ((request.output == Output::Hald || request.output == Output::Tiles) && exactRoot(m, 2) < 2)
        brokenProperty("made a Hald or tiles of " + std::to_string(m) + " entries a side, no square", context);
    if (request.flip && request.output != Output::Strip && request.output != Output::Tiles)
        brokenProperty("took -flip for another output", context);
    const std::uint64_t entries = m * m * m;
    const bool checked = entries <= CHECKED_ENTRIES;
    const std::uint64_t size = memoryFileSize(output);
    const std::string out = takeContents(output, checked ? SIZE_MAX : 4096);

    if (request.output == Output::Cube) {
        const std::string heading = "LUT_3D_SIZE " + std::to_string(m) + "\n";
        if (out.compare(0, heading.size(), heading) != 0)
            brokenProperty("the .cube does not begin with " + heading, context);
        if (size < heading.size() + 27 * entries)
            brokenProperty("the .cube is too short for its " + std::to_string(entries) + " lines", context);
        if (!checked)
            return;
        std::size_t at = heading.size();
        std::uint64_t line = 0;
        for (; line < entries && at < out.size(); ++line) {
            const std::uint64_t position[3] = {line % m, line / m % m, line / (m * m)};
            const Expected expected = expectedEntry(table, m, position);
            for (std::size_t plane = 0; plane < 3; ++plane) {
                const std::size_t end = out.find(plane < 2 ? ' ' : '\n', at);
                std::int64_t millionths = 0;
                if (end == std::string::npos || end == at || !readCubeText(out.substr(at, end - at), &millionths))
                    brokenProperty("line " + std::to_string(line + 2) + " of the .cube is not three values", context);
                if (!cubeValueHolds(expected, plane, millionths))
                    brokenProperty("line " + std::to_string(line + 2) + " of the .cube holds " +
                                       out.substr(at, end - at) + " in plane " + std::to_string(plane),
                                   context);
                at = end + 1;
            }
        }
        if (line != entries || at != out.size())
            brokenProperty("the .cube does not hold exactly its " + std::to_string(entries) + " lines", context);
        return;
    }

    const Layout layout = request.output == Output::Hald    ? Layout::Hald
                          : request.output == Output::Strip ? Layout::Strip
                                                            : Layout::Tiles;
    const std::uint64_t side = exactRoot(m, 2) * m;  // a Hald's and the tiles' s^3 = s * N
    const std::uint64_t width = layout == Layout::Strip ? m * m : side;
    const std::uint64_t height = layout == Layout::Strip ? m : side;
    const std::uint64_t maxval = layout != Layout::Hald && 255 % (m - 1) == 0 ? 255 : 65535;
    const ImageModel image = readImageModel(out);
    if (!image.found || image.magic != '7' || image.width != width || image.height != height || image.depth != 3 ||
        image.maxval != maxval)
        brokenProperty("the image is not " + std::to_string(width) + " x " + std::to_string(height) +
                           ", depth 3, maxval " + std::to_string(maxval),
                       context);
    if (size != image.rasterStart + entries * 3 * (maxval > 255 ? 2 : 1))
        brokenProperty("the image is " + std::to_string(size) + " bytes", context);
    if (!checked)
        return;
    const std::vector<std::uint32_t> samples = imageModelSamples(image, out, static_cast<std::size_t>(3 * entries));
    std::uint64_t at[3];
    for (at[2] = 0; at[2] < m; ++at[2])
        for (at[1] = 0; at[1] < m; ++at[1])
            for (at[0] = 0; at[0] < m; ++at[0]) {
                const Expected expected = expectedEntry(table, m, at);
                const std::uint64_t pixel = pixelOf(layout, m, at, request.flip);
                for (std::size_t plane = 0; plane < 3; ++plane)
                    if (!sampleHolds(expected, plane, maxval, samples[static_cast<std::size_t>(3 * pixel + plane)]))
                        brokenProperty("entry (" + std::to_string(at[0]) + ", " + std::to_string(at[1]) + ", " +
                                           std::to_string(at[2]) + ") holds " +
                                           std::to_string(samples[static_cast<std::size_t>(3 * pixel + plane)]) +
                                           " in plane " + std::to_string(plane),
                                       context);
            }
}

const MemoryFile input = openMemoryFile("input", 0);
const MemoryFile output = openMemoryFile("output", 1);
const MemoryFile messages = openMemoryFile("messages");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const Request request = readRequest(data[0], data[1]);
    const std::string in(reinterpret_cast<const char*>(data) + 2, size - 2);
    fillMemoryFile(input, data + 2, size - 2);
    takeContents(output, 0);
    std::vector<std::string> storage = request.texts;  // the vector may be reordered
    std::vector<char*> argv;
    for (std::string& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    pm_setmessagedescriptor(messages.fd);
    const int status = observedStatus([&] {
        runTupleFold(argc, argv.data());
        // As pm_finish does, but for the close: the descriptor stays for the next run.
        imageOutputFlush();
    });
    pm_flushmessages();
    const std::string context = commandLine(request);
    checkRefusal(status, takeContents(messages), context);
    if (status != -1)
        return 0;
    if (request.output == Output::TwoModes || (request.fromGiven && !request.named) ||
        (request.fromGiven && request.output == Output::Picture))
        brokenProperty("accepted a command line that the manual refuses", context);
    if (request.output == Output::Picture)
        checkPicture(request, in, output, context);
    else
        checkLut(request, in, output, context);
    return 0;
}
