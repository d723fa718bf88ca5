// Touches and frees BYTES of memory, one store a page, before a timed run.
// On a virtual machine the host takes back memory left idle for a second or
// two, and the first touch of it then costs many times more: this makes the
// run that follows start from memory the guest already holds.
//
//   touch_memory BYTES
#include <cstdlib>

#include <sys/mman.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
    constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE, bytes) != 0)
        return 1;
#if defined(MADV_HUGEPAGE)
    (void)madvise(block, bytes / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
#endif
    volatile char* pages = static_cast<char*>(block);
    for (std::size_t offset = 0; offset < bytes; offset += 4096)
        pages[offset] = 1;
    std::free(block);
    return 0;
}
