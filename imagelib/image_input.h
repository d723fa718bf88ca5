// The buffer through which an image's bytes arrive from its stream: small
// reads for the header, and the raster straight into the caller's memory.
#pragma once

#include <cstddef>
#include <cstdio>

// Bytes read ahead while the header is read.
inline constexpr std::size_t IMAGE_INPUT_BUFFER_SIZE = 64 * 1024;

// Reads from the stream from now on, dropping anything held for another.
void imageInputStart(std::FILE* stream);

// The next byte, or -1 at the end of the input.
int imageInputByte();

// Reads size bytes into `into`, the bytes held first: returns how many came,
// fewer than size only at the end of the input. A failed read ends the
// program through pm_error with the system's reason.
std::size_t imageInputRead(void* into, std::size_t size);
