// Writing a block of bytes to a file descriptor, whatever the descriptor
// takes at a time.
#pragma once

#include <cstddef>

// Writes all size bytes to fd, carrying on after short writes, interrupted
// calls and a descriptor that would block. Returns 0, or the errno value of
// the write that failed.
int writeFully(int fd, const void* data, std::size_t size);
