#include "imagelib/write_fully.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

int writeFully(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        if (written >= 0) {
            next += written;
            size -= static_cast<std::size_t>(written);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor that a parent left non-blocking: wait until it
            // takes more rather than spinning or giving up.
            pollfd waiter{fd, POLLOUT, 0};
            if (poll(&waiter, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
