// The unit tests link with write wrapped (-Wl,--wrap=write, where the
// linker can wrap a symbol; support/counted_writes.cpp holds the wrapper):
// the writes made to one descriptor can be recorded, each as the bytes it
// took, to see from outside how the library cuts its output into writes.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Called by the wrapper with each write's result.
void noteWrite(int fd, const void* data, ssize_t written);

// Whether writes can be recorded in this build.
bool writesCanBeRecorded();

// Records every write to fd from now on, forgetting those recorded before.
void recordWrites(int fd);

// Stops recording and returns the writes recorded, in order.
std::vector<std::string> recordedWrites();
