// Reading a number as the user typed it.
#pragma once

#include <cstdint>

// Converts text in the manner of atoi (leading white space, an optional
// sign, then digits up to the first other character; 0 when there are none)
// but saturates at the signed 32-bit limits instead of wrapping, and returns
// the result as unsigned modulo 2^32, so "-1" gives 4294967295.
std::uint32_t decimalTextValue(const char* text);
