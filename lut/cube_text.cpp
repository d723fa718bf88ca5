#include "lut/cube_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int64_t MILLION = 1000000;

// Writes millionths as a decimal with six decimals; returns the length.
std::size_t millionthsText(std::int64_t millionths, char* text) {
    std::size_t length = 0;
    if (millionths < 0) {
        text[length++] = '-';
        millionths = -millionths;
    }
    char whole[12];
    std::size_t digits = 0;
    std::int64_t part = millionths / MILLION;
    do {
        whole[digits++] = static_cast<char>('0' + part % 10);
        part /= 10;
    } while (part > 0);
    while (digits > 0)
        text[length++] = whole[--digits];
    text[length++] = '.';
    std::int64_t fraction = millionths % MILLION;
    for (std::size_t digit = 6; digit > 0; --digit) {
        text[length + digit - 1] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return length + 6;
}

// The powers of ten that a double holds exactly.
constexpr double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

void cubeFractionText(std::uint32_t numerator, std::uint32_t denominator, char* text) {
    const std::uint64_t scaled = static_cast<std::uint64_t>(numerator) * MILLION;
    const std::uint64_t millionths = (scaled + denominator - 1) / denominator;
    text[0] = static_cast<char>('0' + millionths / MILLION);
    text[1] = '.';
    std::uint64_t fraction = millionths % MILLION;
    for (int digit = 7; digit >= 2; --digit) {
        text[digit] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
}

std::size_t cubeValueText(double value, char* text) {
    // The nearest count of millionths, then the smallest whose number, as
    // the double a reader parses it to, is not below the value: a value
    // read from six decimals is written as it was.
    auto millionths = static_cast<std::int64_t>(std::llround(value * 1e6));
    while (static_cast<double>(millionths - 1) / 1e6 >= value)
        --millionths;
    while (static_cast<double>(millionths) / 1e6 < value)
        ++millionths;
    return millionthsText(millionths, text);
}

const char* parseCubeNumber(const char* text, const char* end, double* value) {
    const char* at = text;
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+')) {
        negative = *at == '-';
        ++at;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;    // significant digits in the mantissa
    int exponent = 0;  // of ten, for the digits dropped or after the point
    bool any = false;
    bool overflow = false;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) {
        any = true;
        if (digits < 19) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
            digits += mantissa != 0 ? 1 : 0;
        } else {
            ++exponent;
            overflow = true;
        }
    }
    if (at < end && *at == '.') {
        ++at;
        for (; at < end && *at >= '0' && *at <= '9'; ++at) {
            any = true;
            if (digits < 19) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
                digits += mantissa != 0 ? 1 : 0;
                --exponent;
            } else {
                overflow = overflow || *at != '0';
            }
        }
    }
    if (!any)
        return nullptr;
    if (at < end && (*at == 'e' || *at == 'E')) {
        const char* power = at + 1;
        bool down = false;
        if (power < end && (*power == '-' || *power == '+')) {
            down = *power == '-';
            ++power;
        }
        int written = 0;
        bool digit = false;
        for (; power < end && *power >= '0' && *power <= '9'; ++power) {
            digit = true;
            written = written < 10000 ? written * 10 + (*power - '0') : written;
        }
        if (!digit)
            return nullptr;
        exponent += down ? -written : written;
        at = power;
    }
    // A mantissa of at most 2^53 and a power of ten that a double holds:
    // one correctly rounded operation gives the nearest double, as a
    // correct parser does. Anything else goes to the C library's parser
    // (the program never sets a locale, so its point is '.').
    if (!overflow && mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        const auto exact = static_cast<double>(mantissa);
        const double magnitude = exponent < 0 ? exact / EXACT_POWERS[-exponent] : exact * EXACT_POWERS[exponent];
        *value = negative ? -magnitude : magnitude;
        return at;
    }
    char copy[128];
    const auto length = static_cast<std::size_t>(at - text);
    if (length >= sizeof copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    *value = std::strtod(copy, nullptr);
    return at;
}
