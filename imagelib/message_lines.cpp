/*
 * Makes a printf-style message into one finished line, either straight in the caller's memory or,
 * when that gives up with 0, in a string of the needed length. Both ways format from copies of the
 * argument list, so the caller can hand the same list to the second.
 */
#include "imagelib/message_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool breaksLine(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

char* writeLinePrefix(char* to, std::string_view name) {
    if (name.empty())
        return to;
    std::memcpy(to, name.data(), name.size());
    to += name.size();
    *to++ = ':';
    *to++ = ' ';
    return to;
}

std::size_t formatLineInPlace(char* space, std::size_t room, std::string_view name, const char* format,
                              std::va_list args) {
    const std::size_t prefix = linePrefixLength(name);
    // Keeps a byte for the line feed, and keeps the subtraction below from wrapping.
    if (prefix + 1 > room)
        return 0;
    char* text = writeLinePrefix(space, name);
    const std::size_t textroom = room - prefix;
    std::va_list copy;
    va_copy(copy, args);
    const int formatted = std::vsnprintf(text, textroom, format, copy);
    va_end(copy);
    const auto textlength = static_cast<std::size_t>(formatted < 0 ? 0 : formatted);
    // The line feed takes the place of vsnprintf's terminating zero.
    if (textlength >= textroom || std::find_if(text, text + textlength, breaksLine) != text + textlength)
        return 0;
    text[textlength] = '\n';
    // Name "ab" and room 10: prefix 4, textroom 6, so at most 5 characters fit, returning 10.
    return prefix + textlength + 1;
}

std::string makeEscapedLine(std::string_view name, const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The extra byte takes vsnprintf's terminating zero, dropped by pop_back; a failed format
    // gives empty text.
    std::string text(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.pop_back();

    std::string line(linePrefixLength(name), '\0');
    writeLinePrefix(line.data(), name);
    for (char c : text) {
        if (breaksLine(c))
            line += c == '\n' ? "\\n" : "\\r";
        else
            line += c;
    }
    line += '\n';
    return line;
}
