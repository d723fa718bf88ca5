#include "imagelib/messages.h"

#include "imagelib/imagelib.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"
#include "imagelib/write_fully.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// A default run reports tens of thousands of progress messages; gathering
// them saves a system call each.
constexpr std::size_t MESSAGE_BUFFER_SIZE = 64 * 1024;

struct MessageChannel {
    const char* programname = nullptr;
    bool quiet = false;
    bool unbuffered = false;
    std::size_t fill = 0;
    char buffer[MESSAGE_BUFFER_SIZE];
};

MessageChannel channel;

void writeOut(const char* data, std::size_t size) {
    // Standard error is the last resort for reporting; if it fails there is
    // nowhere left to say so.
    (void)writeFully(STDERR_FILENO, data, size);
}

// Formats "name: text\n" into the buffer, or straight out when it can't be
// held or the channel is unbuffered.
void issueMessage(const char* format, std::va_list args) {
    const char* name = pm_programname();
    std::size_t namelength = std::strlen(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        char* start = channel.buffer + channel.fill;
        std::size_t room = MESSAGE_BUFFER_SIZE - channel.fill;
        if (namelength + 3 <= room) {
            std::memcpy(start, name, namelength);
            start[namelength] = ':';
            start[namelength + 1] = ' ';
            char* text = start + namelength + 2;
            std::size_t textroom = room - namelength - 2;
            std::va_list copy;
            va_copy(copy, args);
            int textlength = std::vsnprintf(text, textroom, format, copy);
            va_end(copy);
            if (textlength < 0)
                textlength = 0;
            // The line feed takes the place of vsnprintf's terminating zero.
            if (static_cast<std::size_t>(textlength) < textroom) {
                text[textlength] = '\n';
                channel.fill += namelength + 3 + static_cast<std::size_t>(textlength);
                if (channel.unbuffered)
                    pm_flushmessages();
                return;
            }
        }
        if (channel.fill == 0)
            break;  // too long for an empty buffer
        pm_flushmessages();
    }
    std::va_list copy;
    va_copy(copy, args);
    int textlength = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(name);
    line += ": ";
    std::size_t textstart = line.size();
    line.resize(textstart + static_cast<std::size_t>(textlength < 0 ? 0 : textlength) + 1);
    std::vsnprintf(line.data() + textstart, line.size() - textstart, format, args);
    line.back() = '\n';
    writeOut(line.data(), line.size());
}

}  // namespace

void pm_startmessages(const char* programname, bool quiet) {
    channel.programname = programname;
    channel.quiet = quiet;
    channel.unbuffered = isatty(STDERR_FILENO) != 0;
    channel.fill = 0;
}

void pm_flushmessages() {
    if (channel.fill > 0) {
        std::size_t size = channel.fill;
        channel.fill = 0;
        writeOut(channel.buffer, size);
    }
}

const char* pm_programname() {
    return channel.programname != nullptr ? channel.programname : pm_programinfo.name;
}

void pm_message(const char* format, ...) {
    if (channel.quiet)
        return;
    std::va_list args;
    va_start(args, format);
    issueMessage(format, args);
    va_end(args);
}

void pm_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    issueMessage(format, args);
    va_end(args);
    pm_flushmessages();
    pm_exit(1);
}
