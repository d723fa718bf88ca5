// A .cube file read as it arrives: its keywords, then its data lines one
// entry at a time, red fastest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct CubeReader {
    std::unique_ptr<char[]> buffer;  // 1 MiB, left unset until read into
    std::size_t next = 0;            // the first byte not yet taken
    std::size_t fill = 0;            // the end of the bytes held
    bool ended = false;              // the input has no more bytes
    std::uint64_t line = 0;          // the number of the line last taken, from 1
    std::uint32_t size = 0;          // LUT_3D_SIZE
    std::uint64_t entries = 0;       // data lines, size^3
    std::uint64_t taken = 0;         // data lines read so far
    const char* pending = nullptr;   // the first data line, taken with the keywords
    std::size_t pendinglength = 0;
};

// Starts reading a .cube from the image input, whose first `count` bytes,
// `first`, were taken already to tell it from an image. Reads the
// keywords: a file whose first word is none ends the program through
// pm_error, saying the input is neither an image nor a .cube, as does any
// keyword that this reader can't take (a 1D table, a domain other than 0
// to 1, a size past 256), each with its line.
void startCubeReader(CubeReader* reader, const unsigned char* first, std::size_t count);

// Reads the next `count` entries into values, three numbers each. A line
// that is not three numbers, or a file that ends before the entries do,
// ends the program through pm_error.
void readCubeEntries(CubeReader* reader, double* values, std::size_t count);

// After the last entry: anything but blank lines and comments ends the
// program through pm_error.
void finishCubeReader(CubeReader* reader);
