// The library's own view of its message channel on standard error.
#pragma once

// Starts the channel for a run: the name that prefixes every message, and
// whether informational messages are dropped. Messages are written one
// system call each when standard error is a terminal and gathered into
// large writes otherwise.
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
