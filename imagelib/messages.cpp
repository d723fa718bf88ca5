#include "imagelib/messages.h"

#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A default run reports tens of thousands of progress messages; gathering
// them saves a system call each.
constexpr std::size_t MESSAGE_BUFFER_SIZE = 64 * 1024;

struct MessageChannel {
    const char* programname = nullptr;
    bool unbuffered = false;
    int fd = -1;        // standard error until a harness sets another
    bool lost = false;  // a write of messages failed
    std::size_t fill = 0;
    char buffer[MESSAGE_BUFFER_SIZE];
};

MessageChannel channel;

int descriptor() {
    return channel.fd < 0 ? platformStandardError() : channel.fd;
}

void writeOut(const char* data, std::size_t size) {
    // Standard error is the last resort for reporting; if it fails there is
    // nowhere left to say so, and only the exit status can tell.
    if (platformWriteFully(descriptor(), data, size) != 0)
        channel.lost = true;
}

// Adds a whole line to the buffer, or writes it straight out when it is
// larger than the buffer.
void appendLine(const char* line, std::size_t size) {
    if (size > MESSAGE_BUFFER_SIZE - channel.fill)
        pm_flushmessages();
    if (size > MESSAGE_BUFFER_SIZE) {
        writeOut(line, size);
        return;
    }
    std::memcpy(channel.buffer + channel.fill, line, size);
    channel.fill += size;
    if (channel.unbuffered)
        pm_flushmessages();
}

bool breaksLine(char c) {
    return c == '\n' || c == '\r';
}

// The slow way, for a text too long for the buffer's free space or one that
// holds a line break (from a quoted argument, say): a break is shown as \n
// or \r, so that every message stays one line.
PM_PRINTF_FORMAT(1, 0) void issueMessageSlowly(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.pop_back();

    std::string line = pm_programname();
    line += ": ";
    for (char c : text) {
        if (breaksLine(c))
            line += c == '\n' ? "\\n" : "\\r";
        else
            line += c;
    }
    line += '\n';
    appendLine(line.data(), line.size());
}

// Formats "name: text\n" straight into the buffer when it fits there.
PM_PRINTF_FORMAT(1, 0) void issueMessage(const char* format, std::va_list args) {
    const char* name = pm_programname();
    const std::size_t namelength = std::strlen(name);
    const std::size_t room = MESSAGE_BUFFER_SIZE - channel.fill;
    if (namelength + 3 <= room) {
        char* start = channel.buffer + channel.fill;
        std::memcpy(start, name, namelength);
        start[namelength] = ':';
        start[namelength + 1] = ' ';
        char* text = start + namelength + 2;
        const std::size_t textroom = room - namelength - 2;
        std::va_list copy;
        va_copy(copy, args);
        const int formatted = std::vsnprintf(text, textroom, format, copy);
        va_end(copy);
        const auto textlength = static_cast<std::size_t>(formatted < 0 ? 0 : formatted);
        // The line feed takes the place of vsnprintf's terminating zero.
        if (textlength < textroom && std::find_if(text, text + textlength, breaksLine) == text + textlength) {
            text[textlength] = '\n';
            channel.fill += namelength + 3 + textlength;
            if (channel.unbuffered)
                pm_flushmessages();
            return;
        }
    }
    issueMessageSlowly(format, args);
}

}  // namespace

void pm_startmessages(const char* programname, bool quiet) {
    channel.programname = programname;
    pm_messagesdropped = quiet;
    channel.lost = false;
    channel.unbuffered = platformIsTerminal(descriptor());
    pm_flushmessages();
}

void pm_setmessagedescriptor(int fd) {
    pm_flushmessages();
    channel.fd = fd;
}

void pm_flushmessages() {
    if (channel.fill > 0) {
        std::size_t size = channel.fill;
        channel.fill = 0;
        writeOut(channel.buffer, size);
    }
}

bool pm_messageslost() {
    return channel.lost;
}

const char* pm_programname() {
    return channel.programname != nullptr ? channel.programname : pm_programinfo.name;
}

bool pm_messagesdropped = false;

void(pm_message)(const char* format, ...) {
    if (pm_messagesdropped)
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
