// The text of a .cube file: its values as written, and the file read.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters the longest value text takes: a sign, ten digits, the point
// and six decimals.
inline constexpr std::size_t CUBE_VALUE_TEXT_MAX = 18;

// The largest magnitude of a value that a .cube may hold here.
inline constexpr double CUBE_VALUE_LIMIT = 1e9;

// The text of numerator / denominator (at most 1) with six decimals: the
// smallest such number not below the fraction, so that a reader that
// truncates to its output's bits takes an identity as exact ("0.000000" to
// "1.000000", 8 characters).
void cubeFractionText(std::uint32_t numerator, std::uint32_t denominator, char* text);

// The text of a value (magnitude at most CUBE_VALUE_LIMIT), with six
// decimals: the smallest such number not below it. Returns its length.
std::size_t cubeValueText(double value, char* text);

// The value of the decimal number at text (an optional sign, digits with
// an optional point, an optional exponent), ending at or before end:
// returns where it ends, or nullptr where there is no such number.
const char* parseCubeNumber(const char* text, const char* end, double* value);
