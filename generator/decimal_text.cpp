#include "generator/decimal_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

std::uint32_t decimalTextValue(const char* text) {
    // strtoll reads as atoi does, and saturates rather than wrapping; its
    // range is then narrowed to 32 bits the same way.
    const long long value = std::clamp<long long>(std::strtoll(text, nullptr, 10), INT32_MIN, INT32_MAX);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}
