// Lines kept made for a progress message: a program that reports millions
// of messages through one format with a single %u reports the same few
// lines again and again, and copying a made line costs a fraction of
// formatting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Values below this have their lines kept; a larger value's line is made
// each time.
inline constexpr unsigned READY_VALUES = 64;

// A line is read in whole grains of this many bytes, so that it copies with
// a few fixed-size moves; whoever copies one has that much room to spare
// past the line's end.
inline constexpr std::size_t READY_LINE_GRAIN = 32;

// Room for one line: a name of up to 255 bytes (the longest that pnm_init
// keeps) with its ": ", ten digits, the line feed, and up to 244 bytes of
// the format's own text. A format whose longest line would not fit is
// formatted each time instead. Whole grains, so that a line's last grain
// lies within its room.
inline constexpr std::size_t READY_LINE_ROOM = 512;
static_assert(READY_LINE_ROOM % READY_LINE_GRAIN == 0);

struct ReadyLine {
    const char* text;    // READY_LINE_GRAIN-aligned, readable to the grain past its end
    std::size_t length;  // of the line, from the name to the line feed
};

struct ReadyLines {
    const char* format = nullptr;        // where the format was when its text was taken, or none
    std::uint64_t making = 1;            // counts the formats and names taken (keepReadyLines), so
                                         // that what is made from the lines can tell theirs apart
    std::string_view name;               // the name the lines begin with
    std::size_t before = 0;              // the format's text before %u
    std::size_t after = 0;               // and after it
    std::uint16_t made[READY_VALUES]{};  // each value's line length; 0 for a line not made yet
    char formattext[READY_LINE_ROOM];
    // [0]: a larger value's line, made each time; [v + 1]: value v's.
    alignas(READY_LINE_GRAIN) char lines[READY_VALUES + 1][READY_LINE_ROOM];
};

extern ReadyLines readyLines;

// Whether the lines kept are the format's: it is where the format was
// whose lines they are, and its text is that format's text. A string
// literal's text can never change, so for one the address is enough.
inline bool readyLinesAreFor(const char* format, bool literal) {
    return format == readyLines.format && (literal || std::strcmp(format, readyLines.formattext) == 0);
}

// Makes the line of the format kept for the value and returns it.
ReadyLine makeReadyLine(unsigned value);

// The line of the format kept for the value.
inline ReadyLine readyLine(unsigned value) {
    if (value < READY_VALUES && readyLines.made[value] != 0)
        return {readyLines.lines[value + 1], readyLines.made[value]};
    return makeReadyLine(value);
}

// Keeps lines for the format with the name from now on, when its text has
// one %u, no other conversion and no line break (which would need
// escaping), and its longest line fits READY_LINE_ROOM; returns whether it
// does. The name must stay as it is until forgetReadyLines.
bool keepReadyLines(const char* format, std::string_view name);

// Forgets the format and every line made: the name is about to change.
void forgetReadyLines();
