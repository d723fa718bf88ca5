// The loop that writes a whole buffer through a call that may write less,
// the same on every platform.
#pragma once

#include <cerrno>
#include <cstddef>

// Writes all size bytes through writeSome(data, size), which writes a
// leading part and returns its length, or returns a negative number and
// sets errno. An interrupted call is repeated; one that would block calls
// waitWritable(), which returns 0 or an errno value. A call that writes
// nothing and reports no error would repeat forever; it fails with ENOSPC,
// as nothing more fits. Returns 0, or the errno value of the failure.
template <typename WriteSome, typename WaitWritable>
int writeAll(const void* data, std::size_t size, WriteSome writeSome, WaitWritable waitWritable) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        errno = 0;
        const auto written = writeSome(next, size);
        if (written > 0) {
            next += written;
            size -= static_cast<std::size_t>(written);
        } else if (written == 0) {
            return ENOSPC;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const int error = waitWritable())
                return error;
        } else if (errno != EINTR) {
            return errno != 0 ? errno : EIO;
        }
    }
    return 0;
}
