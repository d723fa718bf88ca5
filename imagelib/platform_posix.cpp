// The system calls of the POSIX family: Linux, macOS and the BSDs. What only
// Linux offers (pipe sizes, transparent huge pages) sits behind a test of
// its own, so that this file builds unchanged elsewhere.
#include "imagelib/platform.h"

#include "imagelib/write_loop.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(F_SETPIPE_SZ) && !defined(TUPLEGEN_PLAIN_POSIX)
#define TUPLEGEN_HAVE_PIPE_SIZE 1
#endif
#if defined(MADV_HUGEPAGE) && !defined(TUPLEGEN_PLAIN_POSIX)
#define TUPLEGEN_HAVE_HUGE_PAGES 1
#endif

namespace {

// Large blocks start on a huge page boundary: touching a few hundred
// megabytes of fresh memory in 4 KiB pages costs more in page faults than
// filling it.
constexpr std::size_t HUGE_PAGE_SIZE = 2 * 1024 * 1024;

}  // namespace

void platformUseBinaryStreams() {
    // POSIX streams are always binary.
}

std::string_view platformProgramName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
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
