#include "imagelib/messages.h"

#include "imagelib/imagelib.h"
#include "imagelib/message_lines.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"
#include "imagelib/ready_lines.h"
#include "imagelib/ready_run.h"

#include <algorithm>

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The longest name the channel keeps a copy of, and makes ready lines
// with: every name that pnm_init gives.
constexpr std::size_t KEPT_NAME_LIMIT = 255;

struct MessageChannel {
    // A ready line is copied in whole grains, which may reach past the
    // buffer's last byte.
    alignas(64) char buffer[MESSAGE_BUFFER_SIZE + READY_LINE_GRAIN];
    std::size_t fill = 0;
    std::size_t flushsize = MESSAGE_BUFFER_SIZE;  // gathered bytes that go out at once
    int fd = -1;                                  // standard error until a harness sets another
    bool lost = false;                            // a write of messages failed
    bool kept = false;                            // whether `name` holds a copy of the name started
    const char* given = nullptr;                  // the name as started; nullptr for the program record's
    char name[KEPT_NAME_LIMIT + 1] = {};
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

// Records size more bytes of gathered lines, and writes them out once they
// reach the channel's flush size.
void commitLines(std::size_t size) {
    channel.fill += size;
    if (channel.fill >= channel.flushsize)
        pm_flushmessages();
}

// Adds a whole line to the buffer, writing out what the buffer holds first
// when the line does not fit in the rest; a line larger than the buffer is
// written straight out.
void appendLine(const char* line, std::size_t size) {
    if (size > MESSAGE_BUFFER_SIZE - channel.fill)
        pm_flushmessages();
    if (size > MESSAGE_BUFFER_SIZE) {
        writeOut(line, size);
        return;
    }
    std::memcpy(channel.buffer + channel.fill, line, size);
    commitLines(size);
}

// Copies a ready line to the end of the buffer, which has room for it.
void copyReadyLine(ReadyLine line) {
    char* to = channel.buffer + channel.fill;
    for (std::size_t done = 0; done < line.length; done += READY_LINE_GRAIN)
        std::memcpy(to + done, line.text + done, READY_LINE_GRAIN);
}

// Adds a ready line, which is never larger than the buffer.
void appendReadyLine(ReadyLine line) {
    if (line.length > MESSAGE_BUFFER_SIZE - channel.fill)
        pm_flushmessages();
    copyReadyLine(line);
    commitLines(line.length);
}

// Formats the line straight into the buffer when it fits there and needs
// no escape, else makes it aside.
PM_PRINTF_FORMAT(1, 0) void issueMessage(const char* format, std::va_list args) {
    const std::string_view name = pm_programname();
    if (const std::size_t length =
            formatLineInPlace(channel.buffer + channel.fill, MESSAGE_BUFFER_SIZE - channel.fill, name, format, args)) {
        commitLines(length);
        return;
    }
    const std::string line = makeEscapedLine(name, format, args);
    appendLine(line.data(), line.size());
}

// Whether the format's lines are kept ready, from now on if not before.
bool takesReadyLines(const char* format, bool literal) {
    return readyLinesAreFor(format, literal) || (channel.kept && keepReadyLines(format, channel.name));
}

// Issues an informational message whose format is a string literal when
// `literal`: its ready line when the format has them, else the line made.
PM_PRINTF_FORMAT(1, 0) void issueInformation(const char* format, bool literal, std::va_list args) {
    if (takesReadyLines(format, literal)) {
        appendReadyLine(readyLine(va_arg(args, unsigned)));
        return;
    }
    issueMessage(format, args);
}

PM_PRINTF_FORMAT(1, 2) void issueMessageWith(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    issueMessage(format, args);
    va_end(args);
}

// Issues a message of a literal format with one unsigned argument.
// Kept out of the usual way, which then needs no registers saved.
[[gnu::noinline]] void issueValueMessage(const char* format, unsigned value) {
    if (takesReadyLines(format, true)) {
        appendReadyLine(readyLine(value));
        return;
    }
    // The format is the caller's literal, checked against its argument
    // where pm_message was written.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    issueMessageWith(format, value);
#pragma GCC diagnostic pop
}

// Adds the run's lines as one line at a time would: the lines that gather
// without reaching the flush size go in one copy, and the line that reaches
// it the usual way, so that every write ends where it would.
void appendRun(const ReadyRun& run) {
    std::size_t line = 0;
    std::size_t start = 0;
    while (line < run.count) {
        // The fill is below the flush size between lines.
        const std::size_t room = channel.flushsize - channel.fill;
        const std::uint32_t* const ends = run.ends + line;
        const auto gathered =
            static_cast<std::size_t>(std::lower_bound(ends, run.ends + run.count, start + room) - ends);
        if (gathered > 0) {
            const std::size_t size = ends[gathered - 1] - start;
            std::memcpy(channel.buffer + channel.fill, run.text + start, size);
            channel.fill += size;
            line += gathered;
            start += size;
        }
        if (line < run.count) {
            appendLine(run.text + start, run.ends[line] - start);
            start = run.ends[line];
            ++line;
        }
    }
}

}  // namespace

void pm_startmessages(const char* programname, bool quiet) {
    pm_flushmessages();
    // Lines made with the old name are no longer right.
    forgetReadyLines();
    channel.given = programname;
    channel.kept = programname != nullptr && std::strlen(programname) <= KEPT_NAME_LIMIT;
    if (channel.kept)
        std::strcpy(channel.name, programname);
    pm_messagesdropped = quiet;
    channel.lost = false;
    channel.flushsize = platformIsTerminal(descriptor()) ? MESSAGE_TERMINAL_FLUSH_SIZE : MESSAGE_BUFFER_SIZE;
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
    if (channel.kept)
        return channel.name;
    return channel.given != nullptr ? channel.given : pm_programinfo().name;
}

bool pm_messagesdropped = false;

void(pm_message)(const char* format, ...) {
    if (pm_messagesdropped)
        return;
    std::va_list args;
    va_start(args, format);
    issueInformation(format, false, args);
    va_end(args);
}

void pm_literalmessage(const char* format, ...) {
    if (pm_messagesdropped)
        return;
    std::va_list args;
    va_start(args, format);
    issueInformation(format, true, args);
    va_end(args);
}

void pm_literalmessagevalue(const char* format, unsigned value) {
    if (pm_messagesdropped)
        return;
    // The progress message's usual way, kept to a few tests and the copy:
    // its line made, room for it, and no write due after it.
    if (format == readyLines.format && value < READY_VALUES) {
        const ReadyLine line = {readyLines.lines[value + 1], readyLines.made[value]};
        if (line.length != 0 && channel.fill + line.length < channel.flushsize) {
            copyReadyLine(line);
            channel.fill += line.length;
            return;
        }
    }
    issueValueMessage(format, value);
}

void pm_literalmessagevalues(const char* format, const unsigned* values, std::size_t count) {
    if (pm_messagesdropped)
        return;
    if (takesReadyLines(format, true)) {
        if (const ReadyRun* run = readyRunFor(values, count)) {
            appendRun(*run);
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        issueValueMessage(format, values[i]);
}

void pm_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    issueMessage(format, args);
    va_end(args);
    pm_flushmessages();
    pm_exit(1);
}
