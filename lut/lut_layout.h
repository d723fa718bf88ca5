// Where a LUT image puts the entries of its table: the layouts that tools
// read and write, and how an image's shape names one.
#pragma once

#include <cstdint>

// The largest table that tuplefold reads or writes, entries a side.
inline constexpr std::uint32_t LUT_SIZE_MAX = 256;

// The orders in which an image holds the N^3 entries of a table. In every
// layout a pixel holds its entry's colour as it is: plane 0 red, plane 1
// green, plane 2 blue.
enum class LutLayoutKind {
    Row,    // tuplegen's counting order: entry (r, g, b) is pixel r*N^2 + g*N + b
    Hald,   // L^3 x L^3 for N = L^2: entry (r, g, b) is pixel r + g*N + b*N^2
    Strip,  // N^2 x N: N tiles of N x N side by side, tile b, red across, green down
    Tiles,  // s^3 x s^3 for N = s^2: s x s tiles of N x N in rows, tile b at (b mod s, b div s)
};

struct LutLayout {
    LutLayoutKind kind;
    std::uint32_t size;  // N, entries a side
    bool flip;           // Strip and Tiles: the image mirrored top to bottom, green rising upward
};

// The pixels a side of an image of the layout.
struct LutImageShape {
    std::uint64_t width;
    std::uint64_t height;
};

// The shape of the image that tuplefold writes in the layout (a row is 1
// high; one read may have any shape of N^3 pixels).
LutImageShape lutImageShape(const LutLayout& layout);

// The index r + g*N + b*N^2 (red fastest, as a .cube and a Hald count) of
// the entry at pixel number `pixel`, counted row by row, of an image of
// the layout that is `width` pixels wide.
std::uint64_t lutEntryAtPixel(const LutLayout& layout, std::uint64_t width, std::uint64_t pixel);

// n's whole cube root from 2 on, or 0 when n is no such cube.
std::uint32_t wholeCubeRoot(std::uint64_t n);

// n's whole square root from 2 on, or 0 when n is no such square.
std::uint32_t wholeSquareRoot(std::uint64_t n);

// The square from 4 to LUT_SIZE_MAX nearest n (the lower of two as near).
std::uint32_t nearestSquareSize(std::uint32_t n);
