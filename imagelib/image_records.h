// The records that a program exchanges with the image library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// One sample value, 0 to maxval.
using Sample = std::uint32_t;

// One pixel: depth samples, indexed by plane.
using Tuple = Sample*;

// One image row, addressed row[column][plane]. The samples lie in one block
// of width x depth; a tuple's address is computed rather than kept, which
// saves a pointer per tuple.
struct TupleRow {
    Sample* samples;
    std::uint32_t depth;

    Tuple operator[](std::uint32_t column) const { return samples + static_cast<std::size_t>(column) * depth; }
};

// The PAM magic number "P7" packed into one number.
inline constexpr std::int32_t PAM_FORMAT = 0x5037;

// Longest tuple type text, without its terminating zero.
inline constexpr std::size_t TUPLETYPE_MAX = 255;

// The length of a tuple type text, reading no further than TUPLETYPE_MAX
// characters: a longer one counts as TUPLETYPE_MAX.
inline std::size_t tupletypeLength(const char* text) {
    return static_cast<std::size_t>(std::find(text, text + TUPLETYPE_MAX, '\0') - text);
}

// Describes the image that the library writes: ten 4-byte fields and a
// 256-byte text on a 32-bit platform (the stream reference is wider on 64-bit
// ones, and recordsize says how wide the whole record is).
struct ImageDescription {
    std::int32_t recordsize;
    std::int32_t filledsize;
    std::FILE* stream;
    std::int32_t formatcode;
    std::int32_t plain;
    std::int32_t height;
    std::uint32_t width;
    std::uint32_t depth;
    std::uint32_t maxval;
    std::int32_t samplebits;
    char tupletype[TUPLETYPE_MAX + 1];
};

static_assert(sizeof(void*) != 4 || sizeof(ImageDescription) == 296,
              "the record's layout is part of the library interface");

// Kinds of option value in an OptionEntry.
inline constexpr std::int32_t OPT_END = 0;     // marks the end of a table
inline constexpr std::int32_t OPT_FLAG = 1;    // takes no value
inline constexpr std::int32_t OPT_STRING = 2;  // takes a text value

// One entry of an option table.
struct OptionEntry {
    char letter;                // one-letter name; 0 = none
    const char* name;           // long name
    std::int32_t kind;          // OPT_STRING, OPT_FLAG, or OPT_END for the end marker
    void* target;               // OPT_STRING: address of a const char*; OPT_FLAG: unused
    std::uint32_t* timesgiven;  // how many times the option was given
    std::int32_t flags;         // 0
};

// Hands an option table to the parser. Both switches are reserved and must
// be 0.
struct OptionSet {
    unsigned char reserved1;
    unsigned char reserved2;
    OptionEntry* table;
};
