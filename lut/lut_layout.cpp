#include "lut/lut_layout.h"

std::uint32_t wholeCubeRoot(std::uint64_t n) {
    for (std::uint64_t root = 2; root * root * root <= n; ++root)
        if (root * root * root == n)
            return static_cast<std::uint32_t>(root);
    return 0;
}

std::uint32_t wholeSquareRoot(std::uint64_t n) {
    for (std::uint64_t root = 2; root * root <= n; ++root)
        if (root * root == n)
            return static_cast<std::uint32_t>(root);
    return 0;
}

LutImageShape lutImageShape(const LutLayout& layout) {
    const std::uint64_t n = layout.size;
    switch (layout.kind) {
    case LutLayoutKind::Row: return {n * n * n, 1};
    case LutLayoutKind::Strip: return {n * n, n};
    case LutLayoutKind::Hald:
    case LutLayoutKind::Tiles: break;
    }
    // Both are s^3 x s^3 for N = s^2.
    const std::uint64_t side = n * wholeSquareRoot(n);
    return {side, side};
}

std::uint64_t lutEntryAtPixel(const LutLayout& layout, std::uint64_t width, std::uint64_t pixel) {
    const std::uint64_t n = layout.size;
    switch (layout.kind) {
    case LutLayoutKind::Row: {
        const std::uint64_t red = pixel / (n * n);
        const std::uint64_t green = pixel / n % n;
        const std::uint64_t blue = pixel % n;
        return red + green * n + blue * n * n;
    }
    case LutLayoutKind::Hald: return pixel;
    case LutLayoutKind::Strip:
    case LutLayoutKind::Tiles: break;
    }
    const std::uint64_t x = pixel % width;
    std::uint64_t y = pixel / width;
    // Mirrored, the image reads from its bottom row as it would unmirrored
    // from its top.
    const std::uint64_t height = layout.kind == LutLayoutKind::Strip ? n : width;
    if (layout.flip)
        y = height - 1 - y;
    const std::uint64_t red = x % n;
    const std::uint64_t green = y % n;
    const std::uint64_t tiles = width / n;  // tiles a row: N for the strip, s for the square
    const std::uint64_t blue = y / n * tiles + x / n;
    return red + green * n + blue * n * n;
}

std::uint32_t nearestSquareSize(std::uint32_t n) {
    std::uint32_t root = 2;
    while ((root + 1) * (root + 1) <= n && (root + 1) * (root + 1) <= LUT_SIZE_MAX)
        ++root;
    const std::uint32_t below = root * root;
    const std::uint32_t above = (root + 1) * (root + 1);
    if (n <= below || above > LUT_SIZE_MAX)
        return below;
    return n - below <= above - n ? below : above;
}
