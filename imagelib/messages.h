// The channel that carries the library's messages to standard error: lines
// gathered into large writes, the name that begins them, and whether any
// could not be written.
#pragma once

#include <cstddef>

// Bytes of messages gathered into one write where standard error is not a
// terminal; a line longer than this is written by itself.
inline constexpr std::size_t MESSAGE_BUFFER_SIZE = 64 * 1024;

// Where standard error is a terminal, gathered messages go out once they
// reach this much: lines reported often show soon after they are made,
// without a write for each. A line waits at most until that much has
// gathered, something goes to standard output, or the program ends; an
// error's message goes out at once.
inline constexpr std::size_t MESSAGE_TERMINAL_FLUSH_SIZE = 4 * 1024;

// Starts the channel for a run, writing out what was gathered before: the
// name that begins every line ("name: text"; an empty name gives the text
// alone, and a null one the program record's name), and whether
// informational messages are dropped. The name is copied when it has at
// most 255 bytes, as every name from pnm_init has; a longer one is used as
// given, and must then stay as it is for the run.
void pm_startmessages(const char* programname, bool quiet);

// Sends messages to fd instead of standard error (-1 returns them there),
// after writing out what was gathered for the descriptor used until now.
void pm_setmessagedescriptor(int fd);

// Writes out every message gathered so far. The library calls it before
// anything goes to standard output, before the program ends, and when an
// error ends it.
void pm_flushmessages();

// Whether a message could not be written since the channel was started
// (standard error on a full disk, say).
bool pm_messageslost();

// The name that begins messages.
const char* pm_programname();
