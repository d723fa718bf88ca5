// The input through which an image's bytes arrive from its stream: the
// header in small reads that never take a byte past it, and the raster
// straight into the caller's memory. What comes after the image is left in
// the stream for whoever reads it next.
#pragma once

#include <cstddef>
#include <cstdio>

// The most bytes that one read for the header asks for.
inline constexpr std::size_t IMAGE_INPUT_AHEAD_MAX = 8;

// Reads from the stream from now on, dropping anything held for another.
void imageInputStart(std::FILE* stream);

// The next byte, or -1 at the end of the input. Where none is held, it reads
// at most `ahead` bytes (1 to IMAGE_INPUT_AHEAD_MAX): the caller knows that
// the input holds at least that many before the end of what it reads.
int imageInputByte(std::size_t ahead);

// Reads size bytes into `into`, the bytes held first: returns how many came,
// fewer than size only at the end of the input. A failed read ends the
// program through pm_error with the system's reason.
std::size_t imageInputRead(void* into, std::size_t size);
