/*
 * Makes whole message lines for one format and keeps those of small values in the global
 * readyLines. keepReadyLines must have accepted the format before makeReadyLine runs: it measures
 * the longest possible line, so that the line can then be put together without a test of the room
 * left.
 */
#include "imagelib/ready_lines.h"

#include "imagelib/message_lines.h"

#include <algorithm>
#include <charconv>
#include <iterator>

ReadyLines readyLines;

namespace {

// The longest text of an unsigned value.
constexpr std::size_t DIGITS_LIMIT = 10;

// Where the format's one %u begins, when it has no other conversion and no
// line break; otherwise nullptr.
const char* soleConversion(const char* format) {
    const char* conversion = std::strchr(format, '%');
    // A "%%" or a width as in "%5u" is refused too: the callers skip exactly two bytes for the
    // conversion.
    if (conversion == nullptr || conversion[1] != 'u' || std::strchr(conversion + 2, '%') != nullptr)
        return nullptr;
    if (std::strpbrk(format, "\n\r") != nullptr)
        return nullptr;
    return conversion;
}

}  // namespace

ReadyLine makeReadyLine(unsigned value) {
    const ReadyLines& ready = readyLines;
    // Values of 64 and more share slot 0, so such a line lasts only until the next of them; value
    // 5 has slot 6 to itself.
    char* const line = readyLines.lines[value < READY_VALUES ? value + 1 : 0];
    char* next = writeLinePrefix(line, ready.name);
    std::memcpy(next, ready.formattext, ready.before);
    next += ready.before;
    next = std::to_chars(next, next + DIGITS_LIMIT, value).ptr;
    std::memcpy(next, ready.formattext + ready.before + 2, ready.after);
    next += ready.after;
    *next++ = '\n';
    const auto length = static_cast<std::size_t>(next - line);
    if (value < READY_VALUES)
        readyLines.made[value] = static_cast<std::uint16_t>(length);
    return {line, length};
}

bool keepReadyLines(const char* format, std::string_view name) {
    const char* conversion = soleConversion(format);
    if (conversion == nullptr)
        return false;
    const auto before = static_cast<std::size_t>(conversion - format);
    const std::size_t after = std::strlen(conversion + 2);
    // The longest line, the one of ten digits.
    const std::size_t longest = linePrefixLength(name) + before + DIGITS_LIMIT + after + 1;
    if (longest > READY_LINE_ROOM)
        return false;
    readyLines.format = format;
    // A run of lines copied under the earlier number no longer matches and is made again.
    ++readyLines.making;
    readyLines.name = name;
    readyLines.before = before;
    readyLines.after = after;
    // The 2 is for %u and the 1 for the closing null, which the strcmp in readyLinesAreFor needs.
    std::memcpy(readyLines.formattext, format, before + 2 + after + 1);
    std::fill(std::begin(readyLines.made), std::end(readyLines.made), std::uint16_t{0});
    return true;
}

void forgetReadyLines() {
    // The lengths may stay, since keepReadyLines clears them when it next accepts a format.
    readyLines.format = nullptr;
}
