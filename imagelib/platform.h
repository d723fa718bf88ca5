// Everything the image library asks of the operating system. Each platform
// family has one implementation file (platform_posix.cpp,
// platform_windows.cpp); no other file of the program calls the system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// Puts standard input, output and error in binary mode where the platform
// tells text streams from binary ones, so that no byte is translated.
void platformUseBinaryStreams();

// The program's name in the path it was started by: the path's last part,
// without the executable suffix where the platform has one. Empty when the
// path names none.
std::string_view platformProgramName(std::string_view path);

// Whether an open that failed with the errno value `error` failed because
// the program may open no file by its name here, whatever the file: a
// WebAssembly host that gave the program no folder holding the path. Such a
// program reads its standard input only.
bool platformNamedFilesRefused(int error);

// The descriptor beneath a stdio stream.
int platformDescriptor(std::FILE* stream);

// The descriptor of standard error.
int platformStandardError();

// Whether the descriptor is a terminal.
bool platformIsTerminal(int fd);

// Advice that the descriptor is about to take writes of blockbytes each
// (a pipe may be widened to hold one); a refusal changes nothing.
void platformAdviseLargeWrites(int fd, std::size_t blockbytes);

// Writes all size bytes to fd, carrying on after short writes, interrupted
// calls and a descriptor that would block. Returns 0, or the errno value of
// the failure.
int platformWriteFully(int fd, const void* data, std::size_t size);

// Reads at most size bytes from fd into data, carrying on after interrupted
// calls and a descriptor that would block: *got is how many came, at least
// one, or 0 at the end of the input. Returns 0, or the errno value of the
// failure.
int platformReadSome(int fd, void* data, std::size_t size, std::size_t* got);

// A block of bytes for a large row, suitably aligned for fast filling, or
// nullptr with *error set to the errno value. Released with
// platformReleaseBlock.
void* platformObtainBlock(std::size_t bytes, int* error);

// Releases a block from platformObtainBlock.
void platformReleaseBlock(void* block);
