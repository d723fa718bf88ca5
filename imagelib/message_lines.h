// Making a message's line, "name: text\n", from its printf-style format.
// A line break in the text is shown as \n or \r, so that every message stays
// one line; a program whose name is empty gets the text alone.
#pragma once

#include "imagelib/imagelib.h"

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Bytes that the name's prefix, "name: ", takes.
inline std::size_t linePrefixLength(std::string_view name) {
    return name.empty() ? 0 : name.size() + 2;
}

// Writes the name's prefix at `to` and returns where the text goes.
char* writeLinePrefix(char* to, std::string_view name);

// Formats the whole line into the room bytes at `space`, when it fits there
// and its text holds no line break. Returns its length, or 0 when it must
// be made by makeEscapedLine.
PM_PRINTF_FORMAT(4, 0)
std::size_t formatLineInPlace(char* space, std::size_t room, std::string_view name, const char* format,
                              std::va_list args);

// The whole line, however long, with its line breaks shown escaped.
PM_PRINTF_FORMAT(2, 0) std::string makeEscapedLine(std::string_view name, const char* format, std::va_list args);
