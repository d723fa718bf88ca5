// The parsed command line.
#pragma once

#include <cstdint>

// The most tuples an image may have: its width is a 32-bit count.
constexpr std::uint64_t TUPLE_LIMIT = 4294967295U;

// The deepest image the command line accepts: planes of two values
// (maxval 1), as many as TUPLE_LIMIT allows.
constexpr std::uint32_t DEPTH_LIMIT = 31;

struct GeneratorArgs {
    std::uint32_t depth;    // planes, at least 1
    std::uint32_t maxval;   // largest sample value, 1 to 65535
    const char* tupletype;  // at most 255 characters; "" when not given
};
