#include "imagelib/image_input.h"
#include "imagelib/imagelib.h"
#include "imagelib/pam_input.h"
#include "imagelib/shown_text.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The longest header line read whole: a TUPLTYPE line with the longest
// tuple type fits with room to spare. Comment lines may be of any length.
constexpr std::size_t HEADER_LINE_MAX = 512;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The first control character of the text, or -1 where there is none: a
// byte below 32 that is not a blank, or DEL. A NUL would cut a tuple type
// short, and others would be copied into the headers that a program
// writes.
int controlCharacter(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && !isBlank(c)) || byte == 0x7f)
            return byte;
    }
    return -1;
}

// The header ends with the line feed of its ENDHDR line, which may have
// blanks around the keyword. No read for the header may take a byte past
// that line feed, which may be the raster's or, past the raster, another
// image's: each asks for no more than the header still holds at the least,
// as the line read so far says.
constexpr char HEADER_END[] = "ENDHDR";
constexpr std::size_t HEADER_END_LENGTH = sizeof HEADER_END - 1;

// The ENDHDR letters matched on a line that can no longer be the ENDHDR
// line.
constexpr std::size_t NOT_THE_END = SIZE_MAX;

// What the header holds at the least after a byte of a line that is not
// its last: the line's feed, and an ENDHDR line.
constexpr std::size_t AFTER_ANOTHER_LINE = 1 + HEADER_END_LENGTH + 1;
static_assert(AFTER_ANOTHER_LINE <= IMAGE_INPUT_AHEAD_MAX);

// The ENDHDR letters matched after the byte, `matched` before it: the
// letters follow the line's leading blanks, and only blanks follow them.
std::size_t matchHeaderEnd(std::size_t matched, char c) {
    if (matched == NOT_THE_END)
        return NOT_THE_END;
    if (matched < HEADER_END_LENGTH && c == HEADER_END[matched])
        return matched + 1;
    if (isBlank(c) && (matched == 0 || matched == HEADER_END_LENGTH))
        return matched;
    return NOT_THE_END;
}

// The bytes that the header holds at the least from the next one on, on a
// line with `matched` ENDHDR letters so far.
std::size_t headerLeft(std::size_t matched) {
    return matched == NOT_THE_END ? AFTER_ANOTHER_LINE : HEADER_END_LENGTH - matched + 1;
}

// The next header line without its line feed; false at the end of the
// input. A comment line is skipped whatever its length; any other line
// longer than HEADER_LINE_MAX ends the program.
bool readLine(std::string* line) {
    line->clear();
    std::size_t matched = 0;
    int c = imageInputByte(headerLeft(matched));
    if (c < 0)
        return false;
    const bool comment = c == '#';
    while (c >= 0 && c != '\n') {
        matched = matchHeaderEnd(matched, static_cast<char>(c));
        if (!comment) {
            if (line->size() == HEADER_LINE_MAX)
                pm_error("A line of the PAM header is longer than %zu bytes: '%s'", HEADER_LINE_MAX,
                         shownText(*line).c_str());
            line->push_back(static_cast<char>(c));
        }
        c = imageInputByte(headerLeft(matched));
    }
    if (c < 0)
        return false;
    if (comment)
        line->push_back('#');  // the line is empty: its text was not kept
    return true;
}

// The name of the format whose magic number is P<second>, for the P1-P6
// formats; null for any other.
const char* otherFormatName(int second) {
    switch (second) {
    case '1': return "plain PBM";
    case '2': return "plain PGM";
    case '3': return "plain PPM";
    case '4': return "PBM";
    case '5': return "PGM";
    case '6': return "PPM";
    default: return nullptr;
    }
}

}  // namespace

void readMagicLineEnd() {
    // The line ends as every other one may: blanks before its line feed,
    // such as the carriage return of a CRLF.
    int next = imageInputByte(AFTER_ANOTHER_LINE);
    while (next >= 0 && isBlank(static_cast<char>(next)))
        next = imageInputByte(AFTER_ANOTHER_LINE);
    if (next != '\n')
        pm_error("The input is not a PAM image: it does not begin with the line P7");
}

namespace {

void readMagicNumber() {
    // The header goes on past this line.
    const int first = imageInputByte(AFTER_ANOTHER_LINE);
    if (first < 0)
        pm_error("The input is empty: there is no image to read");
    const int second = imageInputByte(AFTER_ANOTHER_LINE);
    if (first == 'P') {
        if (const char* format = otherFormatName(second))
            pm_error("The input is a %s image (magic number P%c), not a PAM image (P7)", format, second);
    }
    if (first != 'P' || second != '7')
        pm_error("The input is not a PAM image: it does not begin with the line P7");
    readMagicLineEnd();
}

struct Number {
    const char* keyword;
    std::uint64_t lowest;
    std::uint64_t highest;
    std::uint64_t value;
    bool given;
};

// The value of a number's line: decimal digits alone, within the range.
std::uint64_t numberValue(const Number& number, const std::string& value) {
    std::uint64_t result = 0;
    bool valid = !value.empty();
    for (const char c : value) {
        if (c < '0' || c > '9' || result > (number.highest - static_cast<std::uint64_t>(c - '0')) / 10) {
            valid = false;
            break;
        }
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!valid || result < number.lowest)
        pm_error("The PAM header's %s is '%s', not a whole number from %llu to %llu", number.keyword,
                 shownText(value).c_str(), static_cast<unsigned long long>(number.lowest),
                 static_cast<unsigned long long>(number.highest));
    return result;
}

}  // namespace

void pnm_readpaminit(std::FILE* stream, ImageDescription* description) {
    imageInputStart(stream);
    readMagicNumber();
    pamReadHeaderLines(stream, description);
}

void pamReadHeaderLines(std::FILE* stream, ImageDescription* description) {
    enum { WIDTH, HEIGHT, DEPTH, MAXVAL, NUMBERS };
    Number numbers[NUMBERS] = {
        {"WIDTH", 1, UINT32_MAX, 0, false},
        {"HEIGHT", 1, INT32_MAX, 0, false},
        {"DEPTH", 1, UINT32_MAX, 0, false},
        {"MAXVAL", 1, 65535, 0, false},
    };
    std::string tupletype;
    std::string line;
    for (;;) {
        if (!readLine(&line))
            pm_error("The PAM header ends before its ENDHDR line");
        std::size_t start = 0;
        while (start < line.size() && isBlank(line[start]))
            ++start;
        std::size_t end = line.size();
        while (end > start && isBlank(line[end - 1]))
            --end;
        if (start == end || line[start] == '#')
            continue;
        if (const int control = controlCharacter(line); control >= 0)
            pm_error("A line of the PAM header holds a control character (byte 0x%02x): '%s'",
                     static_cast<unsigned>(control), shownText(line).c_str());
        std::size_t keywordEnd = start;
        while (keywordEnd < end && !isBlank(line[keywordEnd]))
            ++keywordEnd;
        const std::string keyword = line.substr(start, keywordEnd - start);
        std::size_t valueStart = keywordEnd;
        while (valueStart < end && isBlank(line[valueStart]))
            ++valueStart;
        const std::string value = line.substr(valueStart, end - valueStart);

        if (keyword == "ENDHDR" && value.empty())
            break;
        if (keyword == "TUPLTYPE") {
            // Repeated lines are joined with single spaces.
            if (!value.empty())
                tupletype += (tupletype.empty() ? "" : " ") + value;
            if (tupletype.size() > TUPLETYPE_MAX)
                pm_error("The PAM header's tuple type is longer than %zu characters", TUPLETYPE_MAX);
            continue;
        }
        Number* number = nullptr;
        for (Number& candidate : numbers)
            if (keyword == candidate.keyword)
                number = &candidate;
        if (number == nullptr)
            pm_error("The PAM header has a line it can't hold: '%s'", shownText(line).c_str());
        if (number->given)
            pm_error("The PAM header gives %s more than once", number->keyword);
        number->value = numberValue(*number, value);
        number->given = true;
    }
    for (const Number& number : numbers)
        if (!number.given)
            pm_error("The PAM header has no %s line", number.keyword);

    description->recordsize = sizeof(*description);
    description->filledsize = sizeof(*description);
    description->stream = stream;
    description->formatcode = PAM_FORMAT;
    description->plain = 0;
    description->width = static_cast<std::uint32_t>(numbers[WIDTH].value);
    description->height = static_cast<std::int32_t>(numbers[HEIGHT].value);
    description->depth = static_cast<std::uint32_t>(numbers[DEPTH].value);
    description->maxval = static_cast<std::uint32_t>(numbers[MAXVAL].value);
    description->samplebits = description->maxval > 255 ? 16 : 8;
    std::memcpy(description->tupletype, tupletype.c_str(), tupletype.size() + 1);
    pamInputStartRaster(description);
}
