/*
 * Passes each write on to the real one, reports its result to noteWrite, and updates the counters
 * if it went to the chosen descriptor.
 */
#include "tests/support/counted_writes.h"
#include "tests/support/recorded_writes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/types.h>

namespace {

std::atomic<int> counted{-1};
std::size_t calls = 0;
std::size_t fullInARow = 0;
std::size_t mostFullInARow = 0;

}  // namespace

extern "C" ssize_t __real_write(int fd, const void* data, std::size_t size);

extern "C" ssize_t __wrap_write(int fd, const void* data, std::size_t size) {
    const ssize_t written = __real_write(fd, data, size);
    // Saved at once, since the bookkeeping below could change errno before the caller reads it.
    const int error = errno;
    noteWrite(fd, data, written);
    if (fd == counted.load()) {
        ++calls;
        // Any other result on this descriptor ends the run.
        fullInARow = written < 0 && (error == EAGAIN || error == EWOULDBLOCK) ? fullInARow + 1 : 0;
        mostFullInARow = std::max(mostFullInARow, fullInARow);
    }
    errno = error;
    return written;
}

void countWritesTo(int fd) {
    calls = 0;
    fullInARow = 0;
    mostFullInARow = 0;
    counted = fd;
}

CountedWrites countedWrites() {
    return {calls, mostFullInARow};
}
