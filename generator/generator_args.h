// The parsed command line.
#pragma once

#include <cstdint>

struct GeneratorArgs {
    std::uint32_t depth;    // planes, at least 1
    std::uint32_t maxval;   // largest sample value, 1 to 65535
    const char* tupletype;  // at most 255 characters; "" when not given
};
