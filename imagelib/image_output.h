// The bounded buffer through which the header and raster reach the image
// stream in large writes.
#pragma once

#include <cstddef>
#include <cstdio>

// Bytes the buffer holds; a write of this size is also what the raster
// goes out in.
inline constexpr std::size_t IMAGE_OUTPUT_BUFFER_SIZE = 1024 * 1024;

// Directs the buffer at the stream, writing out what it held for another.
void imageOutputStart(std::FILE* stream);

// Drops anything held, for a new run in the same process.
void imageOutputReset();

// Space for at least `minimum` more bytes (at most a buffer's worth):
// returns its start and sets *room to how many bytes fit there, writing out
// what the buffer holds first when less than that is free.
unsigned char* imageOutputSpace(std::size_t minimum, std::size_t* room);

// Records that the first size bytes of the space have been filled.
void imageOutputCommit(std::size_t size);

// Adds bytes to the buffer.
void imageOutputAppend(const void* data, std::size_t size);

// Writes out everything held and flushes the stream; a failure ends the
// program through pm_error with the system's reason.
void imageOutputFlush();

// Writes out everything held and closes the stream that the buffer was last
// directed at, or standard output (pm_standardoutput) when it never was: a
// file system may report a failed write only at close. A failure ends the
// program through pm_error with the system's reason.
void imageOutputClose();
