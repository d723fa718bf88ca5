/*
 * Keeps a copy of the bytes taken by each write to one chosen descriptor, or does nothing in
 * builds without the wrapper.
 */
#include "tests/support/recorded_writes.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

#if defined(TUPLEGEN_RECORDED_WRITES)
namespace {

std::atomic<int> recorded{-1};  // the descriptor recorded, or -1
std::mutex mutex;
std::vector<std::string> writes;

}  // namespace

void noteWrite(int fd, const void* data, ssize_t written) {
    // Failed and empty writes leave no entry, and a partial write is kept only up to the bytes it
    // took.
    if (fd == recorded.load() && written > 0) {
        std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(written));
    }
}

bool writesCanBeRecorded() {
    return true;
}

void recordWrites(int fd) {
    std::lock_guard<std::mutex> lock(mutex);
    writes.clear();
    recorded = fd;
}

std::vector<std::string> recordedWrites() {
    std::lock_guard<std::mutex> lock(mutex);
    recorded = -1;
    // The explicit move is needed because writes is a global, which return would copy.
    return std::move(writes);
}
#else
void noteWrite(int, const void*, ssize_t) {}

bool writesCanBeRecorded() {
    return false;
}

void recordWrites(int) {}

std::vector<std::string> recordedWrites() {
    return {};
}
#endif
