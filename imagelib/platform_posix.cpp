// The system calls of the POSIX family: Linux, macOS and the BSDs, and
// WebAssembly's WASI. What only Linux offers (pipe sizes, transparent huge
// pages) sits behind a test of its own, so that this file builds unchanged
// elsewhere; so does WASI's way to a large block.
#include "imagelib/platform.h"

#include "imagelib/write_loop.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(__wasi__)
#include <sys/mman.h>
#endif

#if defined(F_SETPIPE_SZ) && !defined(TUPLEGEN_PLAIN_POSIX)
#define TUPLEGEN_HAVE_PIPE_SIZE 1
#endif
#if defined(MADV_HUGEPAGE) && !defined(TUPLEGEN_PLAIN_POSIX)
#define TUPLEGEN_HAVE_HUGE_PAGES 1
#endif
#if defined(__wasi__)
#define TUPLEGEN_HAVE_LINEAR_MEMORY 1
#endif

namespace {

// Large blocks start on a huge page boundary: touching a few hundred
// megabytes of fresh memory in 4 KiB pages costs more in page faults than
// filling it.
[[maybe_unused]] constexpr std::size_t HUGE_PAGE_SIZE = 2 * 1024 * 1024;

}  // namespace

void platformUseBinaryStreams() {
    // POSIX streams are always binary.
}

std::string_view platformProgramName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool platformNamedFilesRefused([[maybe_unused]] int error) {
#if defined(__wasi__)
    // WASI's C library opens a path only inside a folder that the host gave
    // the program at its start, and answers ENOTCAPABLE for any other.
    return error == ENOTCAPABLE;
#else
    return false;
#endif
}

int platformDescriptor(std::FILE* stream) {
    return fileno(stream);
}

int platformStandardError() {
    return STDERR_FILENO;
}

bool platformIsTerminal(int fd) {
    return isatty(fd) != 0;
}

void platformAdviseLargeWrites([[maybe_unused]] int fd, [[maybe_unused]] std::size_t blockbytes) {
#if defined(TUPLEGEN_HAVE_PIPE_SIZE)
    // A pipe holds 64 KiB by default, so a writer of large blocks and its
    // reader would take turns many times a megabyte. A pipe that the parent
    // made larger stays as it is.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    const int size = fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && static_cast<std::size_t>(size) < blockbytes)
        (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(blockbytes));
#endif
}

int platformWriteFully(int fd, const void* data, std::size_t size) {
    return writeAll(
        data, size, [fd](const char* next, std::size_t count) { return write(fd, next, count); },
        [fd]() {
            // A descriptor that a parent left non-blocking: wait until it
            // takes more rather than spinning or giving up.
            pollfd waiter{fd, POLLOUT, 0};
            return poll(&waiter, 1, -1) < 0 && errno != EINTR ? errno : 0;
        });
}

int platformReadSome(int fd, void* data, std::size_t size, std::size_t* got) {
    *got = 0;
    for (;;) {
        const ssize_t count = read(fd, data, size);
        if (count >= 0) {
            *got = static_cast<std::size_t>(count);
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor that a parent left non-blocking: wait for data.
            pollfd waiter{fd, POLLIN, 0};
            if (poll(&waiter, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else if (errno != EINTR) {
            return errno != 0 ? errno : EIO;
        }
    }
}

#if defined(TUPLEGEN_HAVE_LINEAR_MEMORY)
namespace {

// WebAssembly's memory grows in pages of 64 KiB, to at most 4 GiB.
constexpr std::size_t MEMORY_PAGE_SIZE = 64 * 1024;

// The blocks grown past the C library's reach, each remembered for as long
// as the program runs: WebAssembly can't give pages back, so a released one
// is kept for the next large block that fits it. Memory that holds a few
// rows of 2 GiB or more holds no more than this.
struct GrownBlock {
    std::size_t first = 0;  // its first page
    std::size_t pages = 0;  // 0: an unused entry
    bool taken = false;
};
constexpr std::size_t MOST_GROWN_BLOCKS = 64;
GrownBlock grownBlocks[MOST_GROWN_BLOCKS];

void* pageAddress(std::size_t page) {
    return reinterpret_cast<void*>(page * MEMORY_PAGE_SIZE);
}

// A released grown block of at least `pages` pages, the least such; else
// one that ends where the memory ends and so grows by what it lacks; else
// null.
GrownBlock* reusableBlock(std::size_t pages) {
    GrownBlock* best = nullptr;
    for (GrownBlock& block : grownBlocks)
        if (block.pages >= pages && !block.taken && (best == nullptr || block.pages < best->pages))
            best = &block;
    if (best != nullptr)
        return best;
    const std::size_t end = __builtin_wasm_memory_size(0);
    for (GrownBlock& block : grownBlocks) {
        if (block.pages != 0 && !block.taken && block.first + block.pages == end) {
            if (__builtin_wasm_memory_grow(0, pages - block.pages) != end)
                return nullptr;
            block.pages = pages;
            return &block;
        }
    }
    return nullptr;
}

}  // namespace

void* platformObtainBlock(std::size_t bytes, int* error) {
    // There are no pages to advise, and malloc's blocks are aligned for
    // any vector. But the C library's malloc gives no block of 2 GiB or
    // more (it grows memory only in steps of a signed size), though the
    // memory may reach 4 GiB: a larger row gets pages of its own, grown
    // past the memory's end, or those of a grown block released before.
    void* block = std::malloc(bytes);
    *error = 0;
    if (block != nullptr || bytes == 0)
        return block;
    const std::size_t pages = bytes / MEMORY_PAGE_SIZE + (bytes % MEMORY_PAGE_SIZE != 0 ? 1 : 0);
    if (GrownBlock* reused = reusableBlock(pages)) {
        reused->taken = true;
        return pageAddress(reused->first);
    }
    GrownBlock* entry = nullptr;
    for (GrownBlock& candidate : grownBlocks)
        if (candidate.pages == 0) {
            entry = &candidate;
            break;
        }
    const std::size_t first = entry != nullptr ? __builtin_wasm_memory_grow(0, pages) : SIZE_MAX;
    if (first == SIZE_MAX) {
        *error = ENOMEM;
        return nullptr;
    }
    *entry = GrownBlock{first, pages, true};
    return pageAddress(first);
}

void platformReleaseBlock(void* block) {
    for (GrownBlock& grown : grownBlocks)
        if (grown.pages != 0 && grown.taken && pageAddress(grown.first) == block) {
            grown.taken = false;
            return;
        }
    std::free(block);
}
#else
void* platformObtainBlock(std::size_t bytes, int* error) {
    void* block = nullptr;
    if (bytes < HUGE_PAGE_SIZE) {
        block = std::malloc(bytes);
        *error = block == nullptr ? ENOMEM : 0;
        return block;
    }
    *error = posix_memalign(&block, HUGE_PAGE_SIZE, bytes);
    if (*error != 0)
        return nullptr;
#if defined(TUPLEGEN_HAVE_HUGE_PAGES)
    // Only advice: a kernel without huge pages still gives a usable block.
    (void)madvise(block, bytes / HUGE_PAGE_SIZE * HUGE_PAGE_SIZE, MADV_HUGEPAGE);
#endif
    return block;
}

void platformReleaseBlock(void* block) {
    std::free(block);
}
#endif
