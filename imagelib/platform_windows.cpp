// The system calls of Windows, through the C runtime.
#include "imagelib/platform_windows.h"
#include "imagelib/platform.h"

#include "imagelib/write_loop.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

int platformErrnoOfWriteFailure(unsigned long code) {
    switch (code) {
    case ERROR_NO_DATA:             // the reader closed the pipe (Windows)
    case ERROR_PIPE_NOT_CONNECTED:  // the same under Wine
    case ERROR_BROKEN_PIPE: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED: return EBADF;
    default: return EIO;
    }
}

void platformUseBinaryStreams() {
    // The raster holds every byte value; none may be translated, and no
    // carriage return may be added before a line feed.
    (void)_setmode(0, _O_BINARY);
    (void)_setmode(1, _O_BINARY);
    (void)_setmode(2, _O_BINARY);
}

std::string_view platformProgramName(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\:");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // The executable suffix goes, whatever its case, and the name stays as
    // typed: "tuplegen.exe" gives "tuplegen", "TUPLEGEN.EXE" gives "TUPLEGEN".
    if (name.size() > 4) {
        const std::string_view suffix = name.substr(name.size() - 4);
        bool exe = suffix[0] == '.';
        for (std::size_t i = 1; i < 4; ++i)
            exe = exe && (suffix[i] | 0x20) == "exe"[i - 1];
        if (exe)
            name.remove_suffix(4);
    }
    return name;
}

bool platformNamedFilesRefused(int) {
    return false;
}

int platformDescriptor(std::FILE* stream) {
    return _fileno(stream);
}

int platformStandardError() {
    return 2;
}

bool platformIsTerminal(int fd) {
    // _isatty holds for every character device, the NUL device among them;
    // only a console is a terminal.
    if (_isatty(fd) == 0)
        return false;
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

void platformAdviseLargeWrites(int, std::size_t) {
    // Windows pipes take no such advice.
}

int platformWriteFully(int fd, const void* data, std::size_t size) {
    return writeAll(
        data, size,
        [fd](const char* next, std::size_t count) -> long long {
            // The system's own write, not the runtime's: the runtime reports a
            // pipe whose reader has gone as EINVAL (and under Wine, in binary
            // mode, loses the system's reason too).
            const intptr_t handle = _get_osfhandle(fd);
            if (handle == -1) {
                errno = EBADF;
                return -1;
            }
            const DWORD part = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
            DWORD written = 0;
            if (WriteFile(reinterpret_cast<HANDLE>(handle), next, part, &written, nullptr) != 0)
                return written;
            errno = platformErrnoOfWriteFailure(GetLastError());
            return -1;
        },
        // Windows descriptors do not report "would block".
        []() { return EAGAIN; });
}

int platformReadSome(int fd, void* data, std::size_t size, std::size_t* got) {
    *got = 0;
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1)
        return EBADF;
    const DWORD part = size > INT_MAX ? INT_MAX : static_cast<DWORD>(size);
    DWORD read = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(handle), data, part, &read, nullptr) != 0) {
        *got = read;
        return 0;
    }
    switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:  // the writer closed the pipe: the end of the input
    case ERROR_HANDLE_EOF: return 0;
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED: return EBADF;
    default: return EIO;
    }
}

void* platformObtainBlock(std::size_t bytes, int* error) {
    void* block = std::malloc(bytes);
    *error = block == nullptr ? ENOMEM : 0;
    return block;
}

void platformReleaseBlock(void* block) {
    std::free(block);
}
