#include "imagelib/messages.h"

#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The lines kept ready for a format with one %u: for values below this, and
// of at most READY_LINE_SIZE bytes each.
constexpr unsigned READY_VALUES = 64;
constexpr std::size_t READY_LINE_SIZE = 128;

// The whole line "name: text\n" of one format with a single %u conversion,
// made once for each value seen: a program that reports millions of
// progress messages reports the same few lines again and again, and copying
// a ready line costs a fraction of formatting it.
struct ReadyLines {
    const char* format = nullptr;           // the format the lines are for, or none
    std::size_t before = 0;                 // the format's length before %u
    std::size_t length[READY_VALUES] = {};  // 0: not made yet
    char text[READY_VALUES][READY_LINE_SIZE];
};

struct MessageChannel {
    const char* programname = nullptr;
    std::size_t flushsize = MESSAGE_BUFFER_SIZE;  // gathered bytes that go out at once
    int fd = -1;                                  // standard error until a harness sets another
    bool lost = false;                            // a write of messages failed
    std::size_t fill = 0;
    ReadyLines ready;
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

// Records size more bytes of buffered lines, and writes them out once they
// reach the channel's flush size.
void commitLines(std::size_t size) {
    channel.fill += size;
    if (channel.fill >= channel.flushsize)
        pm_flushmessages();
}

// Adds a line that fits the buffer to it, writing out what the buffer holds
// first when the line does not fit in the rest.
void bufferLine(const char* line, std::size_t size) {
    if (size > MESSAGE_BUFFER_SIZE - channel.fill)
        pm_flushmessages();
    std::memcpy(channel.buffer + channel.fill, line, size);
    commitLines(size);
}

// Adds a whole line to the buffer, or writes it straight out when it is
// larger than the buffer.
void appendLine(const char* line, std::size_t size) {
    if (size > MESSAGE_BUFFER_SIZE) {
        pm_flushmessages();
        writeOut(line, size);
        return;
    }
    bufferLine(line, size);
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
            commitLines(namelength + 3 + textlength);
            return;
        }
    }
    issueMessageSlowly(format, args);
}

// Whether the format's lines can be kept ready: one %u, no other
// conversion and no line break, so that the text never needs escaping.
// Sets *before to where the %u starts.
bool takesReadyLines(const char* format, std::size_t* before) {
    const char* conversion = std::strchr(format, '%');
    if (conversion == nullptr || conversion[1] != 'u' || std::strchr(conversion + 2, '%') != nullptr)
        return false;
    if (std::strpbrk(format, "\n\r") != nullptr)
        return false;
    *before = static_cast<std::size_t>(conversion - format);
    return true;
}

// Makes the line of the ready format for the value at `line`, returning its
// length, or 0 when it does not fit in size bytes.
std::size_t makeReadyLine(char* line, std::size_t size, unsigned value) {
    const char* name = pm_programname();
    const char* format = channel.ready.format;
    const std::size_t namelength = std::strlen(name);
    const std::size_t before = channel.ready.before;
    const std::size_t afterlength = std::strlen(format + before + 2);
    char digits[16];
    const std::size_t digitcount =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    const std::size_t length = namelength + 2 + before + digitcount + afterlength + 1;
    if (length > size)
        return 0;
    char* next = line;
    std::memcpy(next, name, namelength);
    next += namelength;
    *next++ = ':';
    *next++ = ' ';
    std::memcpy(next, format, before);
    next += before;
    std::memcpy(next, digits, digitcount);
    next += digitcount;
    std::memcpy(next, format + before + 2, afterlength);
    next += afterlength;
    *next = '\n';
    return length;
}

// Issues the ready format's line for the value.
void issueReadyLine(unsigned value) {
    ReadyLines& ready = channel.ready;
    if (value < READY_VALUES) {
        std::size_t length = ready.length[value];
        if (length == 0) {
            length = makeReadyLine(ready.text[value], READY_LINE_SIZE, value);
            ready.length[value] = length;
        }
        if (length != 0) {
            bufferLine(ready.text[value], length);
            return;
        }
    }
    // A value or a name too large to keep ready.
    std::string line(std::strlen(pm_programname()) + std::strlen(ready.format) + 16, '\0');
    appendLine(line.data(), makeReadyLine(line.data(), line.size(), value));
}

}  // namespace

void pm_startmessages(const char* programname, bool quiet) {
    pm_flushmessages();
    channel.programname = programname;
    pm_messagesdropped = quiet;
    channel.lost = false;
    channel.flushsize = platformIsTerminal(descriptor()) ? MESSAGE_TERMINAL_FLUSH_SIZE : MESSAGE_BUFFER_SIZE;
    // The ready lines hold the name, which may have changed.
    channel.ready.format = nullptr;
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
    return channel.programname != nullptr ? channel.programname : pm_programinfo().name;
}

bool pm_messagesdropped = false;

void(pm_message)(const char* format, ...) {
    if (pm_messagesdropped)
        return;
    std::va_list args;
    va_start(args, format);
    // The format seen last is tested first: it is the progress message.
    if (format == channel.ready.format) {
        issueReadyLine(va_arg(args, unsigned));
    } else if (std::size_t before = 0; takesReadyLines(format, &before)) {
        channel.ready.format = format;
        channel.ready.before = before;
        std::fill(std::begin(channel.ready.length), std::end(channel.ready.length), std::size_t{0});
        issueReadyLine(va_arg(args, unsigned));
    } else {
        issueMessage(format, args);
    }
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
