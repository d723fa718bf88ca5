// The floor of the benchmark: writes N zero bytes to standard output the way
// tuplegen writes its image (1 MiB writes, a pipe asked to hold 1 MiB), and
// computes nothing. No program that writes N bytes this way can be faster.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t BLOCK = 1 << 20;
char zeros[BLOCK];  // in the zero-filled image, so the start costs nothing

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pipe_floor BYTES\n");
        return 2;
    }
    unsigned long long remaining = std::strtoull(argv[1], nullptr, 10);
#if defined(F_SETPIPE_SZ)
    struct stat status {};
    if (fstat(1, &status) == 0 && S_ISFIFO(status.st_mode))
        (void)fcntl(1, F_SETPIPE_SZ, static_cast<int>(BLOCK));
#endif
    while (remaining > 0) {
        const std::size_t size = remaining < BLOCK ? static_cast<std::size_t>(remaining) : BLOCK;
        const ssize_t written = write(1, zeros, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            std::perror("pipe_floor");
            return 1;
        }
        remaining -= static_cast<unsigned long long>(written);
    }
    return 0;
}
