#include "imagelib/image_output.h"

#include "imagelib/harness.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/platform.h"

#include <cerrno>
#include <cstring>

namespace {

struct ImageOutput {
    std::FILE* stream = nullptr;
    std::size_t fill = 0;
    alignas(64) unsigned char buffer[IMAGE_OUTPUT_BUFFER_SIZE];
};

ImageOutput output;

// Where -help and -version answer, and what pm_finish closes when no image
// went elsewhere: standard output unless a harness gave another stream.
std::FILE* standardOutput = nullptr;

// A failed write, flush or close of the stream, reported with the system's
// reason.
[[noreturn]] void reportWriteFailure(bool standardoutput, int error) {
    if (standardoutput)
        pm_error("Error writing to standard output: %s", std::strerror(error));
    pm_error("Error writing the output: %s", std::strerror(error));
}

void writeHeld() {
    if (output.fill == 0)
        return;
    // Messages come before image bytes, so none is lost if a reader that
    // goes away ends the program at this write.
    pm_flushmessages();
    std::size_t size = output.fill;
    output.fill = 0;
    if (int error = platformWriteFully(platformDescriptor(output.stream), output.buffer, size))
        reportWriteFailure(output.stream == pm_standardoutput(), error);
}

}  // namespace

void imageOutputStart(std::FILE* stream) {
    if (output.stream == stream)
        return;
    if (output.stream != nullptr)
        writeHeld();
    // Anything the stream's own buffer holds must go out before our bytes.
    errno = 0;
    if (std::fflush(stream) != 0)
        reportWriteFailure(stream == pm_standardoutput(), errno != 0 ? errno : EIO);
    output.stream = stream;
    platformAdviseLargeWrites(platformDescriptor(stream), IMAGE_OUTPUT_BUFFER_SIZE);
}

void imageOutputReset() {
    output.stream = nullptr;
    output.fill = 0;
}

unsigned char* imageOutputSpace(std::size_t minimum, std::size_t* room) {
    if (IMAGE_OUTPUT_BUFFER_SIZE - output.fill < minimum)
        writeHeld();
    *room = IMAGE_OUTPUT_BUFFER_SIZE - output.fill;
    return output.buffer + output.fill;
}

void imageOutputCommit(std::size_t size) {
    output.fill += size;
}

void imageOutputAppend(const void* data, std::size_t size) {
    const unsigned char* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        std::size_t room = 0;
        unsigned char* space = imageOutputSpace(1, &room);
        std::size_t part = size < room ? size : room;
        std::memcpy(space, next, part);
        imageOutputCommit(part);
        next += part;
        size -= part;
    }
}

void imageOutputFlush() {
    if (output.stream == nullptr)
        return;
    writeHeld();
    errno = 0;
    if (std::fflush(output.stream) != 0 || std::ferror(output.stream))
        reportWriteFailure(output.stream == pm_standardoutput(), errno != 0 ? errno : EIO);
}

void imageOutputClose() {
    // The stream that the image (or -help's or -version's answer) went to;
    // a program may write its image anywhere, and standard output is then
    // none of this library's business.
    std::FILE* stream = output.stream != nullptr ? output.stream : pm_standardoutput();
    imageOutputStart(stream);
    imageOutputFlush();
    // The stream itself is closed, so that nothing is left pointing at a
    // descriptor that the system may give out again.
    // (After EINTR the stream is closed all the same, and the write-back
    // had no error to report.)
    errno = 0;
    const bool closed = std::fclose(stream) == 0;
    const int error = errno;
    // The stream is gone either way; nothing may be written through it again.
    output.stream = nullptr;
    if (!closed && error != EINTR)
        reportWriteFailure(stream == pm_standardoutput(), error != 0 ? error : EIO);
}

void pm_setstandardoutput(std::FILE* stream) {
    standardOutput = stream;
}

std::FILE* pm_standardoutput() {
    return standardOutput != nullptr ? standardOutput : stdout;
}
