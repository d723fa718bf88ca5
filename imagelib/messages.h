// The library's own view of its message channel on standard error.
#pragma once

#include <cstddef>

// Bytes of messages gathered into one write where standard error is not a
// terminal; a line longer than this is written by itself.
inline constexpr std::size_t MESSAGE_BUFFER_SIZE = 64 * 1024;

// On a terminal, gathered messages go out once they reach this much, so that
// a person sees progress as it happens without a system call a line. The
// generator's progress comes at a few KiB within milliseconds, so no line
// of it waits longer than that; an error's message goes out at once.
inline constexpr std::size_t MESSAGE_TERMINAL_FLUSH_SIZE = 4 * 1024;

// Starts the channel for a run: the name that prefixes every message, and
// whether informational messages are dropped. Messages are gathered into
// writes of a few KiB when standard error is a terminal, so that progress
// shows as it happens, and into writes of MESSAGE_BUFFER_SIZE otherwise.
void pm_startmessages(const char* programname, bool quiet);

// Sends messages to fd instead of standard error, for a harness that reads
// them back; -1 returns them to standard error.
void pm_setmessagedescriptor(int fd);

// Writes out every message gathered so far. Called before anything goes to
// standard output, before the program ends, and by tests.
void pm_flushmessages();

// Whether a message could not be written since the channel was started
// (standard error on a full disk, say).
bool pm_messageslost();

// The name that prefixes messages.
const char* pm_programname();
