// What the fuzzers share: files in memory for what a run reads, what it
// writes and its messages, filled and emptied between runs, so that one
// process tries millions of inputs without touching a disk; and the report
// of a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/observed_exit.h"

struct MemoryFile {
    int fd;
    std::FILE* stream;  // on fd, for the library's calls that take a stream
};

// A new empty file for reading and writing (a memfd; on WASI, which has
// none, a scratch file removed at once). With `at` given, the file takes
// that descriptor's number in place of what it held (standard input 0,
// standard output 1), for code that reads or writes the descriptor itself.
// Ends the process if it can't.
MemoryFile openMemoryFile(const char* name, int at = -1);

// Empties the file, writes the bytes into it and goes back to its start, so
// that a reader of fd takes them from the first.
void fillMemoryFile(const MemoryFile& file, const std::uint8_t* data, std::size_t size);

// The bytes the file holds.
std::uint64_t memoryFileSize(const MemoryFile& file);

// What the file holds from its start, at most `limit` bytes; empties it.
std::string takeContents(const MemoryFile& file, std::size_t limit = SIZE_MAX);

// Reports the property that the input broke, with the input's own words for
// it, and stops the fuzzer at once, which keeps the input.
[[noreturn]] void brokenProperty(const std::string& what, const std::string& context);

// The lines in the text, counted by their line feeds.
std::size_t lineCount(const std::string& text);

// Runs the body as a run of the program: returns -1 where the body returns,
// or the status with which the library ended the program (pm_exit throws in
// the fuzzers, tests/support/observed_exit.cpp).
template <typename Body>
int observedStatus(Body body) {
    try {
        body();
    } catch (const ProgramExit& exit) {
        return exit.status;
    }
    return -1;
}

// What a run of a reader reported: nothing where it went through (status
// -1), one line where it refused the input with status 1, and no other
// status.
void checkRefusal(int status, const std::string& reported, const std::string& context);
