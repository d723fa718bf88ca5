// The message channel (messages.h states its contract), in three parts:
// making a line, the channel that writes it line by line, and gathering,
// with the table of ready lines and the run of them. A message goes down
// the file's order: pm_message, then gathered or written.
#include "imagelib/messages.h"

#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// Making a line, "name: text\n", from a printf-style format.

// A line that fits this much is made on the stack; a longer one, or one
// whose text breaks a line, in a string.
constexpr std::size_t LINE_ROOM = 1024;

bool breaksLine(char c) {
    return c == '\n' || c == '\r';
}

std::size_t prefixLength(std::string_view name) {
    return name.empty() ? 0 : name.size() + 2;
}

// Writes the name's prefix at `to` and returns where the text goes.
char* writePrefix(char* to, std::string_view name) {
    if (name.empty())
        return to;
    std::memcpy(to, name.data(), name.size());
    to += name.size();
    *to++ = ':';
    *to++ = ' ';
    return to;
}

// The whole line, however long, with each line break in its text shown
// escaped.
PM_PRINTF_FORMAT(2, 0) std::string escapedLine(std::string_view name, const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.pop_back();

    std::string line(prefixLength(name), '\0');
    writePrefix(line.data(), name);
    for (const char c : text) {
        if (breaksLine(c))
            line += c == '\n' ? "\\n" : "\\r";
        else
            line += c;
    }
    line += '\n';
    return line;
}

// A line made: in `room` when it fits there and its text breaks no line,
// else in `spill`.
struct MadeLine {
    char room[LINE_ROOM];
    std::string spill;
    std::string_view line;
};

PM_PRINTF_FORMAT(3, 0) void makeLine(MadeLine& made, std::string_view name, const char* format, std::va_list args) {
    const std::size_t prefix = prefixLength(name);
    if (prefix < LINE_ROOM) {
        char* const text = writePrefix(made.room, name);
        const std::size_t textroom = LINE_ROOM - prefix;
        std::va_list copy;
        va_copy(copy, args);
        const int formatted = std::vsnprintf(text, textroom, format, copy);
        va_end(copy);
        const auto length = static_cast<std::size_t>(formatted < 0 ? 0 : formatted);
        // The line feed takes the place of vsnprintf's terminating zero.
        if (length < textroom && std::none_of(text, text + length, breaksLine)) {
            text[length] = '\n';
            made.line = {made.room, prefix + length + 1};
            return;
        }
    }
    made.spill = escapedLine(name, format, args);
    made.line = made.spill;
}

PM_PRINTF_FORMAT(3, 4) void makeLineWith(MadeLine& made, std::string_view name, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    makeLine(made, name, format, args);
    va_end(args);
}

// The line of a format that takes one unsigned argument.
void makeValueLine(MadeLine& made, std::string_view name, const char* format, unsigned value) {
    // The caller's format, which takes the one unsigned value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    makeLineWith(made, name, format, value);
#pragma GCC diagnostic pop
}

// ---------------------------------------------------------------------------
// The channel: where lines go, under what name, and how.

// Names of up to this many bytes (every name pnm_init gives) are kept in
// the channel itself; a longer one on the heap.
constexpr std::size_t KEPT_NAME_LIMIT = 255;

// Nothing here has a destructor, so that a message issued as the program
// ends, after the destructors of static objects have run, still finds it.
struct MessageChannel {
    bool started = false;        // the record's name is used until the channel is started
    bool quiet = false;          // informational messages dropped
    bool gathering = false;      // lines gathered (below) rather than written one by one
    int fd = -1;                 // standard error until a harness sets another
    std::atomic<bool> lost{};    // a write of messages failed; set from any thread
    char* longname = nullptr;    // a name longer than KEPT_NAME_LIMIT, from malloc
    std::size_t namelength = 0;  // of the name started
    char name[KEPT_NAME_LIMIT + 1] = {};
};

MessageChannel channel;

std::string_view programName() {
    if (!channel.started)
        return pm_programinfo().name;
    return {channel.longname != nullptr ? channel.longname : channel.name, channel.namelength};
}

int descriptor() {
    return channel.fd < 0 ? platformStandardError() : channel.fd;
}

void writeOut(const char* data, std::size_t size) {
    // Standard error is the last resort for reporting; if it fails there is
    // nowhere left to say so, and only the exit status can tell.
    if (platformWriteFully(descriptor(), data, size) != 0)
        channel.lost.store(true, std::memory_order_relaxed);
}

// Copies the name to start the channel with.
void keepName(const char* given) {
    std::free(channel.longname);
    channel.longname = nullptr;
    std::string_view name = given != nullptr ? given : pm_programinfo().name;
    char* to = channel.name;
    if (name.size() > KEPT_NAME_LIMIT) {
        channel.longname = static_cast<char*>(std::malloc(name.size()));
        if (channel.longname != nullptr)
            to = channel.longname;
        else
            name = name.substr(0, KEPT_NAME_LIMIT);  // no memory for it: as much as the channel holds
    }
    std::memcpy(to, name.data(), name.size());
    channel.namelength = name.size();
    channel.started = true;
}

// ---------------------------------------------------------------------------
// Gathering: the buffer, the table of ready lines and the run. Used from
// one thread only.

// A ready line is copied in whole grains of this many bytes, so that it
// copies with a few fixed-size moves; whatever it is copied into has that
// much room to spare past the line's end.
constexpr std::size_t GRAIN = 32;

// Room for one ready line: a name of up to 255 bytes with its ": ", ten
// digits, the line feed and up to 244 bytes of the format's own text. A
// format whose longest line would not fit has its lines made each time.
// Whole grains, so that a line's last grain lies within its room.
constexpr std::size_t READY_LINE_ROOM = 512;
static_assert(READY_LINE_ROOM % GRAIN == 0);

// The longest text of an unsigned value.
constexpr std::size_t DIGITS_LIMIT = 10;

struct Gathered {
    alignas(64) char buffer[MESSAGE_BUFFER_SIZE + GRAIN];
    std::size_t fill = 0;
    std::size_t flushsize = MESSAGE_BUFFER_SIZE;  // gathered bytes that go out at once
};

Gathered gathered;

// The lines of one format with a single %u: a program that reports
// millions of messages through such a format reports the same few lines
// again and again, and copying a made line costs a fraction of formatting
// it.
struct ReadyLines {
    bool kept = false;                   // whether `format` holds a format's text
    std::uint64_t making = 0;            // counts the formats taken, so that a run can tell its lines' own
    std::size_t before = 0;              // the format's text before %u
    std::size_t after = 0;               // and after it
    std::uint16_t made[READY_VALUES]{};  // each value's line length; 0 for one not made yet
    char format[READY_LINE_ROOM];
    // [0]: a larger value's line, made each time; [v + 1]: value v's.
    alignas(GRAIN) char lines[READY_VALUES + 1][READY_LINE_ROOM];
};

ReadyLines ready;

struct ReadyLine {
    const char* text;  // GRAIN-aligned, readable to the grain past its end
    std::size_t length;
};

// Whether the lines kept are the format's: its text is theirs.
bool readyLinesAreFor(const char* format) {
    return ready.kept && std::strcmp(format, ready.format) == 0;
}

// Keeps lines for the format from now on, when its text has one %u, no
// other conversion and no line break (which would need escaping), and its
// longest line fits READY_LINE_ROOM; returns whether it does.
bool keepReadyLines(const char* format) {
    const char* const conversion = std::strchr(format, '%');
    if (conversion == nullptr || conversion[1] != 'u' || std::strchr(conversion + 2, '%') != nullptr ||
        std::strpbrk(format, "\n\r") != nullptr)
        return false;
    const auto before = static_cast<std::size_t>(conversion - format);
    const std::size_t after = std::strlen(conversion + 2);
    if (prefixLength(programName()) + before + DIGITS_LIMIT + after + 1 > READY_LINE_ROOM)
        return false;
    ready.kept = true;
    ++ready.making;
    ready.before = before;
    ready.after = after;
    std::memcpy(ready.format, format, before + 2 + after + 1);
    std::fill(std::begin(ready.made), std::end(ready.made), std::uint16_t{0});
    return true;
}

// Makes the kept format's line for the value.
[[gnu::noinline]] ReadyLine makeReadyLine(unsigned value) {
    char* const line = ready.lines[value < READY_VALUES ? value + 1 : 0];
    char* next = writePrefix(line, programName());
    std::memcpy(next, ready.format, ready.before);
    next += ready.before;
    next = std::to_chars(next, next + DIGITS_LIMIT, value).ptr;
    std::memcpy(next, ready.format + ready.before + 2, ready.after);
    next += ready.after;
    *next++ = '\n';
    const auto length = static_cast<std::size_t>(next - line);
    if (value < READY_VALUES)
        ready.made[value] = static_cast<std::uint16_t>(length);
    return {line, length};
}

ReadyLine readyLine(unsigned value) {
    if (value < READY_VALUES && ready.made[value] != 0)
        return {ready.lines[value + 1], ready.made[value]};
    return makeReadyLine(value);
}

void flushGathered() {
    if (gathered.fill > 0) {
        const std::size_t size = gathered.fill;
        gathered.fill = 0;
        writeOut(gathered.buffer, size);
    }
}

// Records size more bytes of gathered lines, and writes them out once they
// reach the flush size.
void commitLines(std::size_t size) {
    gathered.fill += size;
    if (gathered.fill >= gathered.flushsize)
        flushGathered();
}

// Adds a whole line, writing out what was gathered first when the line does
// not fit in the rest; a line larger than the buffer is written by itself.
void gatherLine(std::string_view line) {
    if (line.size() > MESSAGE_BUFFER_SIZE - gathered.fill)
        flushGathered();
    if (line.size() > MESSAGE_BUFFER_SIZE) {
        writeOut(line.data(), line.size());
        return;
    }
    std::memcpy(gathered.buffer + gathered.fill, line.data(), line.size());
    commitLines(line.size());
}

// Copies a ready line to the end of the buffer, which has room for it.
void copyReadyLine(ReadyLine line) {
    char* const to = gathered.buffer + gathered.fill;
    for (std::size_t done = 0; done < line.length; done += GRAIN)
        std::memcpy(to + done, line.text + done, GRAIN);
}

// Adds the kept format's line for the value: a ready line is never larger
// than the buffer.
[[gnu::noinline]] void gatherReadyLineSlowly(unsigned value) {
    const ReadyLine line = readyLine(value);
    if (line.length > MESSAGE_BUFFER_SIZE - gathered.fill)
        flushGathered();
    copyReadyLine(line);
    commitLines(line.length);
}

// The usual way, kept to a few tests and the copy: the line made, room for
// it, and no write due after it.
inline void gatherReadyLine(unsigned value) {
    if (value < READY_VALUES) {
        const std::size_t length = ready.made[value];
        if (length != 0 && gathered.fill + length < gathered.flushsize) {
            copyReadyLine({ready.lines[value + 1], length});
            gathered.fill += length;
            return;
        }
    }
    gatherReadyLineSlowly(value);
}

// A run of ready lines: the lines of the kept format for a list of values,
// made once and copied as one. A program that reports the same list again
// and again (a block of calls reported together, once for each block) then
// copies one run of bytes where it would copy a line a value.
struct ReadyRun {
    std::uint64_t making = 0;  // the ready lines' making it was made from; 0 for none
    std::size_t count = 0;
    bool fits = false;  // whether the lines fit: a list that did not is not tried again
    unsigned values[READY_RUN_LINES];
    std::uint32_t ends[READY_RUN_LINES];  // where each line ends in text
    alignas(64) char text[READY_RUN_BYTES];
};

ReadyRun run;

// The run of the kept format's lines for the values (at least one), made
// now unless it is the one made last, or nullptr when there is none.
const ReadyRun* readyRunFor(const unsigned* values, std::size_t count) {
    if (count > READY_RUN_LINES)
        return nullptr;
    // The values are compared, not their address: a caller may list others
    // in the same place. A list whose lines did not fit is issued a line at
    // a time without being made again.
    if (run.making == ready.making && run.count == count &&
        std::memcmp(run.values, values, count * sizeof *values) == 0)
        return run.fits ? &run : nullptr;
    std::memcpy(run.values, values, count * sizeof *values);
    run.count = count;
    run.making = ready.making;
    run.fits = false;
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ReadyLine line = readyLine(values[i]);
        if (line.length > READY_RUN_BYTES - end)
            return nullptr;
        std::memcpy(run.text + end, line.text, line.length);
        end += line.length;
        run.ends[i] = static_cast<std::uint32_t>(end);
    }
    run.fits = true;
    return &run;
}

// Adds the run's lines as one line at a time would: the lines that gather
// without reaching the flush size go in one copy, and the line that reaches
// it the usual way, so that every write ends where it would.
void gatherRun(const ReadyRun& lines) {
    std::size_t line = 0;
    std::size_t start = 0;
    while (line < lines.count) {
        // The fill is below the flush size between lines.
        const std::size_t room = gathered.flushsize - gathered.fill;
        const std::uint32_t* const ends = lines.ends + line;
        const auto fitting =
            static_cast<std::size_t>(std::lower_bound(ends, lines.ends + lines.count, start + room) - ends);
        if (fitting > 0) {
            const std::size_t size = ends[fitting - 1] - start;
            std::memcpy(gathered.buffer + gathered.fill, lines.text + start, size);
            gathered.fill += size;
            line += fitting;
            start += size;
        }
        if (line < lines.count) {
            gatherLine({lines.text + start, lines.ends[line] - start});
            start = lines.ends[line];
            ++line;
        }
    }
}

[[gnu::noinline]] PM_PRINTF_FORMAT(1, 0) void gatherMessage(const char* format, std::va_list args) {
    if (keepReadyLines(format)) {
        gatherReadyLine(va_arg(args, unsigned));
        return;
    }
    MadeLine made;
    makeLine(made, programName(), format, args);
    gatherLine(made.line);
}

void gatherValues(const char* format, const unsigned* values, std::size_t count) {
    if (readyLinesAreFor(format) || keepReadyLines(format)) {
        if (const ReadyRun* lines = readyRunFor(values, count)) {
            gatherRun(*lines);
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            gatherReadyLine(values[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        MadeLine made;
        makeValueLine(made, programName(), format, values[i]);
        gatherLine(made.line);
    }
}

// A message of the line-by-line way: one write of its line.
[[gnu::noinline]] PM_PRINTF_FORMAT(1, 0) void writeMessage(const char* format, std::va_list args) {
    MadeLine made;
    makeLine(made, programName(), format, args);
    writeOut(made.line.data(), made.line.size());
}

// Gathered lines go out in writes of the flush size: a few KiB on a
// terminal, so that they show as they come, the whole buffer elsewhere.
void setFlushSize() {
    gathered.flushsize = platformIsTerminal(descriptor()) ? MESSAGE_TERMINAL_FLUSH_SIZE : MESSAGE_BUFFER_SIZE;
}

void flushAtExit() {
    pm_flushmessages();
}

}  // namespace

void pm_startmessages(const char* programname, bool quiet) {
    pm_flushmessages();
    keepName(programname);
    // Lines made with the old name are no longer right.
    ready.kept = false;
    channel.quiet = quiet;
    channel.gathering = false;
    channel.lost.store(false, std::memory_order_relaxed);
}

void pm_gathermessages() {
    pm_flushmessages();
    if (!channel.started)
        keepName(nullptr);
    channel.gathering = true;
    setFlushSize();
    // What is gathered goes out however the program ends normally.
    static bool exitHandlerSet = false;
    if (!exitHandlerSet) {
        std::atexit(flushAtExit);
        exitHandlerSet = true;
    }
}

void pm_setmessagedescriptor(int fd) {
    pm_flushmessages();
    channel.fd = fd;
    if (channel.gathering)
        setFlushSize();
}

void pm_flushmessages() {
    flushGathered();
}

bool pm_messageslost() {
    return channel.lost.load(std::memory_order_relaxed);
}

void pm_message(const char* format, ...) {
    if (channel.quiet)
        return;
    std::va_list args;
    va_start(args, format);
    if (!channel.gathering)
        writeMessage(format, args);
    else if (readyLinesAreFor(format))
        gatherReadyLine(va_arg(args, unsigned));
    else
        gatherMessage(format, args);
    va_end(args);
}

void pm_messagevalues(const char* format, const unsigned* values, std::size_t count) {
    if (channel.quiet || count == 0)
        return;
    if (channel.gathering) {
        gatherValues(format, values, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        MadeLine made;
        makeValueLine(made, programName(), format, values[i]);
        writeOut(made.line.data(), made.line.size());
    }
}

void pm_error(const char* format, ...) {
    MadeLine made;
    std::va_list args;
    va_start(args, format);
    makeLine(made, programName(), format, args);
    va_end(args);
    if (channel.gathering) {
        gatherLine(made.line);
        flushGathered();
    } else {
        writeOut(made.line.data(), made.line.size());
    }
    pm_exit(1);
}
