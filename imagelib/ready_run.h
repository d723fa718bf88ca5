// A run of ready lines: the lines of the kept format for a list of values,
// made once and copied as one. A program that reports the same list of
// values again and again (a block of calls reported together, once for each
// block) then copies one run of bytes where it would copy a line a value.
#pragma once

#include <cstddef>
#include <cstdint>

// The most values and bytes a run holds; a longer list is issued a line at
// a time.
inline constexpr std::size_t READY_RUN_LINES = 1024;
inline constexpr std::size_t READY_RUN_BYTES = 32 * 1024;

struct ReadyRun {
    std::uint64_t making = 0;  // the ready lines' making it was made from; 0 for none
    std::size_t count = 0;
    bool fits = false;  // whether the lines fit: a list that did not is not tried again
    unsigned values[READY_RUN_LINES];
    std::uint32_t ends[READY_RUN_LINES];  // where each line ends in text
    alignas(64) char text[READY_RUN_BYTES];
};

// The run of the kept format's lines for the values, made now unless it is
// the one made last, or nullptr when it would not fit. The ready lines must
// be the format's.
const ReadyRun* readyRunFor(const unsigned* values, std::size_t count);
