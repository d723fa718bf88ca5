#include "imagelib/image_input.h"

#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "imagelib/program_info.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct ImageInput {
    std::FILE* stream = nullptr;
    int fd = -1;
    const char* name = nullptr;  // the file's, where pm_openinput opened the stream
    std::size_t next = 0;        // the first byte held and not yet taken
    std::size_t fill = 0;        // the end of the bytes held
    bool ended = false;          // a read has met the end of the input
    unsigned char buffer[IMAGE_INPUT_AHEAD_MAX];
};

ImageInput input;

// The stream that pm_openinput opened last, and the name it opened.
struct OpenedInput {
    std::FILE* stream = nullptr;
    std::string name;
};

OpenedInput opened;

// Reads at most size bytes straight from the stream: returns how many came,
// 0 at the end of the input.
std::size_t readSome(void* into, std::size_t size) {
    if (input.ended)
        return 0;
    std::size_t got = 0;
    if (const int error = platformReadSome(input.fd, into, size, &got)) {
        if (input.stream == stdin)
            pm_error("Error reading standard input: %s", std::strerror(error));
        if (input.name != nullptr)
            pm_error("Error reading the input file '%s': %s", input.name, std::strerror(error));
        // A stream that the program opened itself.
        pm_error("Error reading the input: %s", std::strerror(error));
    }
    input.ended = got == 0;
    return got;
}

}  // namespace

std::FILE* pm_openinput(const char* path) {
    if (path == nullptr)
        return stdin;
    errno = 0;
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        const int error = errno != 0 ? errno : ENOENT;
        // Where no file may be opened by its name (a WebAssembly host that
        // gives the program no folder), the reason says how to give it.
        if (platformNamedFilesRefused(error))
            pm_error("Can't open the input file '%s': %s reads standard input only here: give the file as %s < %s",
                     path, pm_programinfo().name, pm_programinfo().name, path);
        pm_error("Can't open the input file '%s': %s", path, std::strerror(error));
    }
    opened.stream = stream;
    opened.name = path;
    return stream;
}

void imageInputStart(std::FILE* stream) {
    input.stream = stream;
    input.fd = platformDescriptor(stream);
    input.name = stream == opened.stream ? opened.name.c_str() : nullptr;
    input.next = 0;
    input.fill = 0;
    input.ended = false;
}

int imageInputByte(std::size_t ahead) {
    if (input.next == input.fill) {
        input.next = 0;
        input.fill = readSome(input.buffer, std::clamp(ahead, std::size_t{1}, sizeof input.buffer));
        if (input.fill == 0)
            return -1;
    }
    return input.buffer[input.next++];
}

std::size_t imageInputRead(void* into, std::size_t size) {
    unsigned char* to = static_cast<unsigned char*>(into);
    const std::size_t held = input.fill - input.next < size ? input.fill - input.next : size;
    std::memcpy(to, input.buffer + input.next, held);
    input.next += held;
    std::size_t done = held;
    while (done < size) {
        const std::size_t got = readSome(to + done, size - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
