#include "tests/fuzz/format_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// PAM's and .cube's blanks within a line.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// PGM's and PPM's white space, line ends included.
bool isWhite(char c) {
    return isBlank(c) || c == '\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimmed(const std::string& text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// Decimal digits alone, below 2^63; false for any other text.
bool decimal(const std::string& text, std::uint64_t* value) {
    if (text.empty())
        return false;
    std::uint64_t result = 0;
    for (const char c : text) {
        if (!isDigit(c) || result > (UINT64_C(1) << 62) / 5)
            return false;
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = result;
    return true;
}

// PAM: the line "P7", then lines of a keyword and a value, comments and
// blank lines, to the line ENDHDR; the raster starts after its line feed.
ImageModel readPamModel(const std::string& bytes) {
    ImageModel image;
    // The first line too may end in blanks (a carriage return among them).
    std::size_t at = 2;
    while (at < bytes.size() && isBlank(bytes[at]))
        ++at;
    if (bytes.compare(at, 1, "\n") != 0)
        return image;
    ++at;
    bool given[4] = {};
    std::uint64_t* fields[4] = {&image.width, &image.height, &image.depth, &image.maxval};
    const char* const names[4] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    for (;;) {
        const std::size_t feed = bytes.find('\n', at);
        if (feed == std::string::npos)
            return image;
        const std::string line = trimmed(bytes.substr(at, feed - at));
        at = feed + 1;
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t keywordEnd = 0;
        while (keywordEnd < line.size() && !isBlank(line[keywordEnd]))
            ++keywordEnd;
        const std::string keyword = line.substr(0, keywordEnd);
        const std::string value = trimmed(line.substr(keywordEnd));
        if (keyword == "ENDHDR" && value.empty())
            break;
        if (keyword == "TUPLTYPE") {
            if (!value.empty())
                image.tupletype += (image.tupletype.empty() ? "" : " ") + value;
            continue;
        }
        bool known = false;
        for (int field = 0; field < 4; ++field) {
            if (keyword != names[field])
                continue;
            if (given[field] || !decimal(value, fields[field]))
                return image;
            given[field] = known = true;
        }
        if (!known)
            return image;
    }
    image.found = given[0] && given[1] && given[2] && given[3] && image.width >= 1 && image.height >= 1 &&
                  image.depth >= 1 && image.maxval >= 1 && image.maxval <= 65535;
    image.rasterStart = at;
    return image;
}

// PGM and PPM: the magic number, then the width, the height and the
// maxval, each after white space and comments ('#' to the end of the
// line); the raster starts after the one white space character that ends
// the maxval.
ImageModel readPnmModel(const std::string& bytes, char magic) {
    ImageModel image;
    std::size_t at = 2;
    std::uint64_t* fields[3] = {&image.width, &image.height, &image.maxval};
    for (std::uint64_t* field : fields) {
        while (at < bytes.size() && (isWhite(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else
                ++at;
        }
        const std::size_t start = at;
        while (at < bytes.size() && isDigit(bytes[at]))
            ++at;
        if (at == bytes.size() || !isWhite(bytes[at]) || !decimal(bytes.substr(start, at - start), field))
            return image;
    }
    image.depth = magic == '2' || magic == '5' ? 1 : 3;
    image.plain = magic == '2' || magic == '3';
    image.rasterStart = at + 1;
    image.found = image.width >= 1 && image.height >= 1 && image.maxval >= 1 && image.maxval <= 65535;
    return image;
}

bool startsData(char c) {
    return isDigit(c) || c == '-' || c == '+' || c == '.';
}

// The value of a text of only a number, or false.
bool wholeNumber(const std::string& text, double* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !isBlank(text[at]))
            ++at;
        if (at > start)
            out.push_back(text.substr(start, at - start));
    }
    return out;
}

// The double that the text "k * 10^-6" is.
double millionthsValue(std::int64_t millionths) {
    char text[40];
    std::snprintf(text, sizeof text, "%llde-6", static_cast<long long>(millionths));
    return std::strtod(text, nullptr);
}

// Printable ASCII and spaces, and tabs where they are taken as blanks.
bool printable(const std::string& text, bool tabs) {
    for (const char c : text)
        if ((c < 0x20 || c > 0x7e) && !(tabs && c == '\t'))
            return false;
    return true;
}

// A decimal number as the .cube format writes one: an optional sign, digits
// with an optional point (a digit on one side of it at least), an optional
// exponent of an optional sign and digits.
bool decimalSyntax(const std::string& text) {
    std::size_t at = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        ++digits;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && isDigit(text[at]); ++at)
            ++digits;
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at == start)
            return false;
    }
    return at == text.size();
}

// The raster after the header holds every sample, none above the maxval.
bool wholeRaster(const ImageModel& image, const std::string& bytes) {
    const std::uint64_t samples = image.width * image.height * image.depth;
    if (image.width > bytes.size() || image.height > bytes.size() || image.depth > bytes.size() ||
        samples > bytes.size())
        return false;
    const std::vector<std::uint32_t> read = imageModelSamples(image, bytes, static_cast<std::size_t>(samples));
    if (read.size() != samples)
        return false;
    for (const std::uint32_t sample : read)
        if (sample > image.maxval)
            return false;
    return true;
}

}  // namespace

ImageModel readImageModel(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P')
        return {};
    const char magic = bytes[1];
    ImageModel image = magic == '7'                                                   ? readPamModel(bytes)
                       : magic == '2' || magic == '3' || magic == '5' || magic == '6' ? readPnmModel(bytes, magic)
                                                                                      : ImageModel{};
    image.magic = magic;
    return image;
}

std::vector<std::uint32_t> imageModelSamples(const ImageModel& image, const std::string& bytes, std::size_t limit) {
    std::vector<std::uint32_t> samples;
    std::size_t at = image.rasterStart;
    if (!image.plain) {
        const std::size_t width = image.maxval > 255 ? 2 : 1;
        for (; samples.size() < limit && at + width <= bytes.size(); at += width) {
            const auto high = static_cast<unsigned char>(bytes[at]);
            samples.push_back(
                width == 2 ? static_cast<std::uint32_t>(high) << 8 | static_cast<unsigned char>(bytes[at + 1]) : high);
        }
        return samples;
    }
    while (samples.size() < limit) {
        while (at < bytes.size() && isWhite(bytes[at]))
            ++at;
        if (at == bytes.size() || !isDigit(bytes[at]))
            break;
        std::uint32_t sample = 0;
        for (; at < bytes.size() && isDigit(bytes[at]); ++at)
            sample = sample >= 65536
                         ? 65536
                         : std::min<std::uint32_t>(sample * 10 + static_cast<std::uint32_t>(bytes[at] - '0'), 65536);
        if (at < bytes.size() && !isWhite(bytes[at]))
            break;
        samples.push_back(sample);
    }
    return samples;
}

bool wellFormedImage(const std::string& bytes) {
    const ImageModel image = readImageModel(bytes);
    if (!image.found || image.width > UINT32_MAX || image.height > INT32_MAX || image.depth > UINT32_MAX ||
        !wholeRaster(image, bytes))
        return false;
    if (image.magic != '7') {
        // White space or a comment before each number.
        for (std::size_t at = 2; at < image.rasterStart;) {
            if (!isWhite(bytes[at]) && bytes[at] != '#')
                return false;
            while (at < image.rasterStart && (isWhite(bytes[at]) || bytes[at] == '#'))
                at = bytes[at] == '#' ? bytes.find('\n', at) : at + 1;
            while (at < image.rasterStart && isDigit(bytes[at]))
                ++at;
        }
        return true;
    }
    if (bytes.compare(0, 3, "P7\n") != 0 || image.tupletype.size() > 255)
        return false;
    for (std::size_t at = 3; at < image.rasterStart;) {
        const std::size_t feed = bytes.find('\n', at);
        const std::string line = bytes.substr(at, feed - at);
        if (line[0] != '#' && (line.size() > 512 || !printable(line, false)))
            return false;
        at = feed + 1;
    }
    return true;
}

namespace {

// The text's line from *at to its line feed or its end, without the feed;
// *at moves past it.
std::string nextTextLine(const std::string& bytes, std::size_t* at) {
    std::size_t feed = bytes.find('\n', *at);
    if (feed == std::string::npos)
        feed = bytes.size();
    std::string line = bytes.substr(*at, feed - *at);
    *at = feed + 1;
    return line;
}

}  // namespace

CubeModel readCubeModel(const std::string& bytes) {
    CubeModel cube;
    bool data = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::string line = nextTextLine(bytes, &at);
        const std::size_t hash = line.find('#');
        line = trimmed(hash == std::string::npos ? line : line.substr(0, hash));
        if (line.empty())
            continue;
        const std::vector<std::string> parts = words(line);
        if (startsData(line[0])) {
            data = true;
            double numbers[3];
            if (parts.size() != 3 || !wholeNumber(parts[0], &numbers[0]) || !wholeNumber(parts[1], &numbers[1]) ||
                !wholeNumber(parts[2], &numbers[2]))
                return cube;
            cube.values.insert(cube.values.end(), numbers, numbers + 3);
            continue;
        }
        if (data)
            return cube;
        double size = 0;
        if (parts[0] == "LUT_3D_SIZE" && parts.size() == 2 && wholeNumber(parts[1], &size) &&
            size == std::floor(size) && size >= 0 && size <= 1e6)
            cube.size = static_cast<std::uint64_t>(size);
    }
    cube.whole = true;
    return cube;
}

bool wellFormedCube(const std::string& bytes) {
    std::uint64_t size = 0;
    std::uint64_t lines = 0;
    std::vector<std::string> seen;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::string line = nextTextLine(bytes, &at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line = line.substr(0, hash);
        if (!printable(line, true))
            return false;
        const std::vector<std::string> parts = words(line);
        if (parts.empty())
            continue;
        if (startsData(parts[0][0])) {
            if (size == 0 || parts.size() != 3 || ++lines > size * size * size)
                return false;
            for (const std::string& part : parts) {
                double value = 0;
                if (!decimalSyntax(part) || !wholeNumber(part, &value) || !(std::fabs(value) <= 1e9))
                    return false;
            }
            continue;
        }
        const std::string& keyword = parts[0];
        if (lines > 0 || std::find(seen.begin(), seen.end(), keyword) != seen.end())
            return false;
        seen.push_back(keyword);
        if (keyword == "TITLE")
            continue;
        const std::size_t count = keyword == "LUT_3D_SIZE" ? 1 : keyword == "LUT_3D_INPUT_RANGE" ? 2 : 3;
        if ((keyword != "LUT_3D_SIZE" && keyword != "LUT_3D_INPUT_RANGE" && keyword != "DOMAIN_MIN" &&
             keyword != "DOMAIN_MAX") ||
            parts.size() != count + 1)
            return false;
        double values[3] = {};
        for (std::size_t i = 0; i < count; ++i)
            if (!decimalSyntax(parts[i + 1]) || !wholeNumber(parts[i + 1], &values[i]))
                return false;
        if (keyword == "LUT_3D_SIZE") {
            if (!decimal(parts[1], &size) || size < 2 || size > 256)
                return false;
        } else if (keyword == "LUT_3D_INPUT_RANGE") {
            if (values[0] != 0 || values[1] != 1)
                return false;
        } else {
            const double bound = keyword == "DOMAIN_MAX" ? 1 : 0;
            if (values[0] != bound || values[1] != bound || values[2] != bound)
                return false;
        }
    }
    return size != 0 && lines == size * size * size;
}

std::int64_t ceilingMillionths(double v) {
    auto millionths = static_cast<std::int64_t>(std::floor(v * 1e6)) - 2;
    while (millionthsValue(millionths) < v)
        ++millionths;
    return millionths;
}
