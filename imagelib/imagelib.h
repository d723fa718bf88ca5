// The image library's operations: initialisation, option parsing, messages,
// error exits, and PAM output.
#pragma once

#include "imagelib/image_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The formats follow C99 on every platform (the MinGW runtime's own printf
// does not, so GCC is told which family the library's formatting belongs to).
#if defined(__clang__)
#define PM_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#elif defined(__GNUC__)
#define PM_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PM_PRINTF_FORMAT(f, a)
#endif

// Readies the library for a run: remembers the program's name and takes the
// common options (-quiet, -help, -version) out of the vector, lowering *argcP.
// -help and -version print to standard output and end the program with 0.
void pnm_init(int* argcP, char** argv);

// Takes the options of set.table out of the vector, leaving the positional
// arguments in order from argv[1] and lowering *argcP to match. Stores every
// option's count (0 included) and the value of each one given; an unknown,
// ambiguous or valueless option, or a flag (OPT_FLAG) given a value, ends
// the program through pm_error.
void optParseOptions3(int* argcP, char** argv, OptionSet set, std::size_t setsize, unsigned long flags);

// Reports one line "program: text" on standard error (not when -quiet),
// one write when it is issued, or gathered where the program asked for
// that (imagelib/messages.h states how).
void pm_message(const char* format, ...) PM_PRINTF_FORMAT(1, 2);

// pm_message(format, value) for each of the values in turn: the format
// takes one unsigned argument. Where messages are gathered, a list given
// again has its lines copied as one run.
void pm_messagevalues(const char* format, const unsigned* values, std::size_t count);

// Reports one line "program: text" on standard error, even when -quiet, and
// ends the program with status 1.
[[noreturn]] void pm_error(const char* format, ...) PM_PRINTF_FORMAT(1, 2);

// Writes the PAM header that the record describes to its stream.
void pnm_writepaminit(const ImageDescription* description);

// Returns a row of width tuples of depth samples, or ends the program through
// pm_error when the memory can't be had.
TupleRow pnm_allocpamrow(const ImageDescription* description);

// Writes the row's width tuples to the record's stream as the PAM raster and
// flushes the stream; a write failure ends the program through pm_error.
void pnm_writepamrow(const ImageDescription* description, TupleRow row);

// The stream to read an image from: the named file, opened for reading in
// binary, or standard input for a null path. A file that can't be opened
// ends the program through pm_error with the system's reason; the name is
// kept, so that a failed read of the stream names the file.
std::FILE* pm_openinput(const char* path);

// Reads a PAM header from the stream into *description (every field, the
// stream included), taking no byte of the raster, from a file or a pipe
// alike: input that is not a PAM header whole ends the program through
// pm_error, which says what is wrong. A failed read names standard input,
// or the file that pm_openinput opened as the stream.
void pnm_readpaminit(std::FILE* stream, ImageDescription* description);

// Reads the header of an image in a format that a look-up table comes in
// (PAM, or PGM or PPM, raw or plain) from the stream into *description,
// formatcode naming the format (P2, P3, P5, P6 or P7) and plain set for P2
// and P3, whose raster pnm_readpamraster gives as a raw one's bytes. Where
// the input is none of them and no image at all, returns false with the
// bytes it took, at most 2, in first and their count in *count; an empty
// input, or one of them that is not whole, ends the program through
// pm_error.
bool pnm_readimageinit(std::FILE* stream, ImageDescription* description, unsigned char* first, std::size_t* count);

// The bytes of the raster that the record describes: width x height tuples
// of depth samples, each 1 byte up to maxval 255 and 2 above.
std::uint64_t pnm_rasterbytes(const ImageDescription* description);

// Reads the next size bytes of the raster after the header that
// pnm_readpaminit read, as the file holds them; what follows the raster is
// left in the stream, and a size past what the raster has left ends the
// program through pm_error before anything is read. A raster that ends
// before them ends the program through pm_error, saying how many of the
// image's tuples arrived, as does a failed read.
void pnm_readpamraster(const ImageDescription* description, void* bytes, std::size_t size);

// Releases a row from pnm_allocpamrow.
void pm_freerow(TupleRow row);

// Ends a successful run, before the program exits with the status it
// returns: writes out and closes the stream that the image went to
// (standard output when none did), which reports a failed write only then
// on some file systems (a failure ends the program through pm_error with
// the system's reason), and returns 1 if a message could not be written to
// standard error, 0 otherwise.
int pm_finish();
