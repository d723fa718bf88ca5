// Loaded into tuplegen with LD_PRELOAD: closing standard output closes it and
// then fails with TUPLEGEN_CLOSE_ERROR: EIO by default, as on a file system
// that reports a failed write-back only at close; EINTR, as when a signal
// arrives during a close that Linux has carried out all the same. Every
// other stream closes as usual.
#include <cerrno>
#include <cstdio>

#include <dlfcn.h>

#ifndef TUPLEGEN_CLOSE_ERROR
#define TUPLEGEN_CLOSE_ERROR EIO
#endif

extern "C" int fclose(std::FILE* stream) {
    using Close = int (*)(std::FILE*);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
    const bool output = stream == stdout;
    const int result = next(stream);
    if (!output)
        return result;
    errno = TUPLEGEN_CLOSE_ERROR;
    return EOF;
}
