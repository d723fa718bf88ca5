#include "lut/cube_reader.h"

#include "imagelib/image_input.h"
#include "imagelib/imagelib.h"
#include "imagelib/shown_text.h"
#include "lut/cube_text.h"
#include "lut/lut_layout.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Bytes read from the input at a time; no line may be longer.
constexpr std::size_t CUBE_READ_BYTES = 1 << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next line without its line feed (and the carriage return before
// one); false at the end of the input.
bool nextLine(CubeReader* reader, const char** text, std::size_t* length) {
    for (;;) {
        char* start = reader->buffer.get() + reader->next;
        const std::size_t held = reader->fill - reader->next;
        auto* feed = static_cast<char*>(std::memchr(start, '\n', held));
        if (feed != nullptr || (reader->ended && held > 0)) {
            std::size_t size = feed != nullptr ? static_cast<std::size_t>(feed - start) : held;
            reader->next += feed != nullptr ? size + 1 : size;
            ++reader->line;
            *text = start;
            *length = size;
            return true;
        }
        if (reader->ended)
            return false;
        // Keep the part line at the front and read behind it.
        std::memmove(reader->buffer.get(), start, held);
        reader->next = 0;
        reader->fill = held;
        if (held == CUBE_READ_BYTES)
            pm_error("Line %llu of the .cube file is longer than %zu bytes",
                     static_cast<unsigned long long>(reader->line + 1), CUBE_READ_BYTES);
        const std::size_t got = imageInputRead(reader->buffer.get() + held, CUBE_READ_BYTES - held);
        reader->fill += got;
        reader->ended = got < CUBE_READ_BYTES - held;
    }
}

// The line without blanks at its ends and without a comment.
void trimLine(const char** text, std::size_t* length) {
    const char* start = *text;
    const char* end = start + *length;
    if (const void* hash = std::memchr(start, '#', *length))
        end = static_cast<const char*>(hash);
    while (start < end && isBlank(*start))
        ++start;
    while (end > start && isBlank(end[-1]))
        --end;
    *text = start;
    *length = static_cast<std::size_t>(end - start);
}

// Reads `count` numbers from the text after a keyword into values; false
// where the text holds anything else.
bool readNumbers(const char* text, const char* end, double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        while (text < end && isBlank(*text))
            ++text;
        text = parseCubeNumber(text, end, &values[i]);
        if (text == nullptr || (text < end && !isBlank(*text)))
            return false;
    }
    while (text < end && isBlank(*text))
        ++text;
    return text == end;
}

// A line that holds more than blanks and a comment: as read (for a
// message), and its text without them.
struct CubeLine {
    const char* whole;
    std::size_t wholelength;
    const char* text;
    std::size_t length;
};

// The next line that holds more than blanks and a comment; false at the
// end of the input.
bool nextContentLine(CubeReader* reader, CubeLine* line) {
    while (nextLine(reader, &line->whole, &line->wholelength)) {
        line->text = line->whole;
        line->length = line->wholelength;
        trimLine(&line->text, &line->length);
        if (line->length != 0)
            return true;
    }
    return false;
}

[[noreturn]] void refuseLine(const CubeReader& reader, const char* text, std::size_t length, const char* why) {
    pm_error("Line %llu of the .cube file, '%s', %s", static_cast<unsigned long long>(reader.line),
             shownText(std::string_view(text, length)).c_str(), why);
}

bool keywordIs(const char* text, std::size_t length, const char* keyword, const char** rest) {
    const std::size_t size = std::strlen(keyword);
    if (length < size || std::memcmp(text, keyword, size) != 0 || (length > size && !isBlank(text[size])))
        return false;
    *rest = text + size;
    return true;
}

bool startsData(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

}  // namespace

void startCubeReader(CubeReader* reader, const unsigned char* first, std::size_t count) {
    if (!reader->buffer)
        reader->buffer.reset(new char[CUBE_READ_BYTES]);
    std::memcpy(reader->buffer.get(), first, count);
    reader->next = 0;
    reader->fill = count;
    reader->ended = false;
    reader->line = 0;
    reader->size = 0;
    reader->taken = 0;
    reader->pending = nullptr;
    bool keywords = false;  // a keyword has been read
    CubeLine line{};
    while (nextContentLine(reader, &line)) {
        const char* whole = line.whole;
        const std::size_t wholelength = line.wholelength;
        const char* text = line.text;
        const std::size_t length = line.length;
        const char* end = text + length;
        const char* rest = nullptr;
        double numbers[3];
        if (startsData(*text)) {
            if (!keywords)
                break;
            if (reader->size == 0)
                refuseLine(*reader, whole, wholelength,
                           "comes before the LUT_3D_SIZE line that gives the table's size");
            reader->pending = text;
            reader->pendinglength = length;
            reader->entries = static_cast<std::uint64_t>(reader->size) * reader->size * reader->size;
            return;
        }
        if (keywordIs(text, length, "TITLE", &rest)) {
            keywords = true;
        } else if (keywordIs(text, length, "LUT_3D_SIZE", &rest)) {
            keywords = true;
            if (reader->size != 0)
                refuseLine(*reader, whole, wholelength, "gives the size a second time");
            if (!readNumbers(rest, end, numbers, 1) || numbers[0] != std::floor(numbers[0]))
                refuseLine(*reader, whole, wholelength, "does not give the size as a whole number");
            if (numbers[0] < 2 || numbers[0] > LUT_SIZE_MAX)
                refuseLine(*reader, whole, wholelength,
                           "gives a size that tuplefold does not read: it reads tables of 2 to 256 entries a side");
            reader->size = static_cast<std::uint32_t>(numbers[0]);
        } else if (keywordIs(text, length, "LUT_1D_SIZE", &rest) ||
                   keywordIs(text, length, "LUT_1D_INPUT_RANGE", &rest)) {
            refuseLine(*reader, whole, wholelength, "is of a 1D table: tuplefold reads only 3D tables (LUT_3D_SIZE)");
        } else if (keywordIs(text, length, "DOMAIN_MIN", &rest) || keywordIs(text, length, "DOMAIN_MAX", &rest)) {
            keywords = true;
            const double bound = text[8] == 'A' ? 1.0 : 0.0;  // DOMAIN_MAX or DOMAIN_MIN
            if (!readNumbers(rest, end, numbers, 3))
                refuseLine(*reader, whole, wholelength, "does not give three numbers");
            if (numbers[0] != bound || numbers[1] != bound || numbers[2] != bound)
                refuseLine(*reader, whole, wholelength,
                           "gives a domain other than 0 to 1, which tuplefold does not read");
        } else if (keywordIs(text, length, "LUT_3D_INPUT_RANGE", &rest)) {
            keywords = true;
            if (!readNumbers(rest, end, numbers, 2))
                refuseLine(*reader, whole, wholelength, "does not give two numbers");
            if (numbers[0] != 0.0 || numbers[1] != 1.0)
                refuseLine(*reader, whole, wholelength,
                           "gives a domain other than 0 to 1, which tuplefold does not read");
        } else {
            if (!keywords)
                break;
            refuseLine(
                *reader, whole, wholelength,
                "is no keyword that tuplefold reads (TITLE, LUT_3D_SIZE, DOMAIN_MIN, DOMAIN_MAX, LUT_3D_INPUT_RANGE)");
        }
    }
    if (!keywords)
        pm_error(
            "The input is neither an image (PAM, PGM or PPM) nor a .cube file, whose first word is a keyword "
            "such as TITLE or LUT_3D_SIZE");
    if (reader->size == 0)
        pm_error("The .cube file has no LUT_3D_SIZE line");
    pm_error("The .cube file ends after its keywords, before its %llu data lines",
             static_cast<unsigned long long>(static_cast<std::uint64_t>(reader->size) * reader->size * reader->size));
}

void readCubeEntries(CubeReader* reader, double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        std::size_t length = 0;
        if (reader->pending != nullptr) {
            text = reader->pending;
            length = reader->pendinglength;
            reader->pending = nullptr;
        } else {
            CubeLine line{};
            if (!nextContentLine(reader, &line))
                pm_error("The .cube file ends after %llu of its %llu data lines",
                         static_cast<unsigned long long>(reader->taken),
                         static_cast<unsigned long long>(reader->entries));
            text = line.text;
            length = line.length;
        }
        double* colour = values + 3 * i;
        if (!readNumbers(text, text + length, colour, 3))
            refuseLine(*reader, text, length, "is not three numbers (red, green, blue)");
        for (int plane = 0; plane < 3; ++plane)
            if (!(colour[plane] >= -CUBE_VALUE_LIMIT && colour[plane] <= CUBE_VALUE_LIMIT))
                refuseLine(*reader, text, length, "holds a number beyond the 1e9 that tuplefold reads");
        ++reader->taken;
    }
}

void finishCubeReader(CubeReader* reader) {
    CubeLine line{};
    if (nextContentLine(reader, &line))
        refuseLine(*reader, line.whole, line.wholelength,
                   ("comes after the last of the table's " + std::to_string(reader->entries) + " data lines").c_str());
}
