// Loaded into tuplegen with LD_PRELOAD: closing standard output closes it and
// then fails with EIO, as on a file system that reports a failed write-back
// only at close. Every other stream closes as usual.
#include <cerrno>
#include <cstdio>

#include <dlfcn.h>

extern "C" int fclose(std::FILE* stream) {
    using Close = int (*)(std::FILE*);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
    const bool output = stream == stdout;
    const int result = next(stream);
    if (!output)
        return result;
    errno = EIO;
    return EOF;
}
