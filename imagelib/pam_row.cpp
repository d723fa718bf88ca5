#include "imagelib/imagelib.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

// Rows this large are aligned to, and advised into, transparent huge pages:
// touching a few hundred megabytes of fresh memory in 4 KiB pages costs more
// in page faults than filling it.
constexpr std::size_t HUGE_PAGE_SIZE = 2 * 1024 * 1024;

}  // namespace

TupleRow pnm_allocpamrow(const ImageDescription* description) {
    const std::uint32_t width = description->width;
    const std::uint32_t depth = description->depth;

    std::size_t samples = 0;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(width), static_cast<std::size_t>(depth), &samples) ||
        __builtin_mul_overflow(samples, sizeof(Sample), &bytes) || bytes > SIZE_MAX - HUGE_PAGE_SIZE)
        pm_error("A row of %u tuples of %u samples each is too large for this machine's address space", width, depth);
    if (bytes == 0)
        bytes = sizeof(Sample);

    // Small rows come from the heap, where memory checkers watch their
    // bounds. Large ones are whole huge pages, with room to align the start
    // to one.
    const bool huge = bytes >= HUGE_PAGE_SIZE;
    const std::size_t blockbytes = huge ? (bytes + 2 * HUGE_PAGE_SIZE - 1) / HUGE_PAGE_SIZE * HUGE_PAGE_SIZE : bytes;
    void* block = huge ? mmap(nullptr, blockbytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                       : std::malloc(blockbytes);
    if (block == MAP_FAILED || block == nullptr)
        pm_error("Unable to get %zu bytes of memory for a row of %u tuples of %u samples each: %s", bytes, width, depth,
                 std::strerror(huge ? errno : ENOMEM));

    unsigned char* start = static_cast<unsigned char*>(block);
    if (huge) {
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
        std::uintptr_t aligned = (address + HUGE_PAGE_SIZE - 1) & ~static_cast<std::uintptr_t>(HUGE_PAGE_SIZE - 1);
        start += aligned - address;
        // Only advice: a kernel without huge pages still gives a usable row.
        (void)madvise(start, blockbytes - (aligned - address), MADV_HUGEPAGE);
    }

    TupleRow row{};
    row.samples = reinterpret_cast<Sample*>(start);
    row.depth = depth;
    row.block = block;
    row.blockbytes = blockbytes;
    return row;
}

void pm_freerow(TupleRow row) {
    if (row.blockbytes >= HUGE_PAGE_SIZE)
        munmap(row.block, row.blockbytes);
    else
        std::free(row.block);
}
