#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#if defined(__wasi__)
#include <random>

#include <wasi/api.h>
#else
#include <sys/mman.h>
#endif

MemoryFile openMemoryFile(const char* name, int at) {
#if defined(__wasi__)
    const std::string path = std::string("/tmp/tuplegen-") + name + "-" + std::to_string(std::random_device{}());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    unlink(path.c_str());
    // WASI has no dup2: the descriptor is moved to the number, closing
    // what held it.
    if (fd >= 0 && at >= 0)
        fd = __wasi_fd_renumber(static_cast<__wasi_fd_t>(fd), static_cast<__wasi_fd_t>(at)) == 0 ? at : -1;
#else
    int fd = memfd_create(name, 0);
    if (fd >= 0 && at >= 0) {
        const int placed = dup2(fd, at);
        close(fd);
        fd = placed;
    }
#endif
    std::FILE* stream = fd >= 0 ? fdopen(fd, "w+") : nullptr;
    if (stream == nullptr) {
        std::perror("memfd_create");
        std::abort();
    }
    return {fd, stream};
}

void fillMemoryFile(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file.fd, 0) != 0 || lseek(file.fd, 0, SEEK_SET) != 0)
        std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(file.fd, data + done, size - done);
        if (wrote <= 0)
            std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    if (lseek(file.fd, 0, SEEK_SET) != 0)
        std::abort();
}

std::uint64_t memoryFileSize(const MemoryFile& file) {
    const off_t end = lseek(file.fd, 0, SEEK_END);
    if (end < 0)
        std::abort();
    return static_cast<std::uint64_t>(end);
}

std::string takeContents(const MemoryFile& file, std::size_t limit) {
    std::string contents;
    char chunk[65536];
    off_t offset = 0;
    ssize_t got = 0;
    while (contents.size() < limit &&
           (got = pread(file.fd, chunk, std::min(sizeof chunk, limit - contents.size()), offset)) > 0) {
        contents.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    if (ftruncate(file.fd, 0) != 0 || lseek(file.fd, 0, SEEK_SET) != 0)
        std::abort();
    return contents;
}

void brokenProperty(const std::string& what, const std::string& context) {
    std::fprintf(stderr, "property broken: %s\n%s\n", what.c_str(), context.c_str());
    __builtin_trap();
}

std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

void checkRefusal(int status, const std::string& reported, const std::string& context) {
    if (status != -1 && status != 1)
        brokenProperty("exit status " + std::to_string(status), context);
    const std::size_t lines = lineCount(reported);
    if (status == 1 && lines != 1)
        brokenProperty("a refusal gave " + std::to_string(lines) + " messages: " + reported, context);
    if (status == -1 && lines != 0)
        brokenProperty("an accepted input gave messages: " + reported, context);
    if (!reported.empty() && reported.back() != '\n')
        brokenProperty("a message without its line feed: " + reported, context);
}
