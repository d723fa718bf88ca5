// The channel that carries pm_message's and pm_error's lines to standard
// error, and its contract.
//
// Every message is one line, "name: text\n": the name that the channel was
// started with, or the text alone for an empty name. pnm_init starts it with
// the program's name, the last part of argv[0], each control character of
// which (bytes 0 to 31 and 127: a line feed, an escape) is shown as '?'. A
// line break in the text is shown as \n or \r, so that a message never
// takes two lines. -quiet drops informational messages; an error's line is
// always shown. Nothing goes to standard output.
//
// A program chooses one of two ways:
//
// - Line by line, the way of every program that does not ask for the
//   other. Each message is one write of its whole line, made when the
//   message is issued. Nothing is held back: a line shows before the work
//   after it, comes in its place among the program's own writes to standard
//   error, is not copied by a fork, and is not lost by an abort, _exit or a
//   crash. The lines are made on the issuing thread with nothing shared
//   between threads. Lines issued on several threads at once come out
//   whole where the system keeps each write whole, as a pipe keeps a write
//   of at most PIPE_BUF bytes (4,096 on Linux): lines of up to that length
//   never mix there. A longer line may go out in parts, and the parts of
//   lines from several threads may then interleave. Before pnm_init (or
//   pm_startmessages) messages are shown in this way too, under the program
//   record's name.
//
// - Gathered, for a program of one thread that issues messages by the
//   million, such as tuplegen's progress lines (pm_gathermessages). Lines
//   gather in a buffer of MESSAGE_BUFFER_SIZE bytes and go out in writes of
//   whole lines: as soon as the lines gathered reach the flush size,
//   MESSAGE_BUFFER_SIZE, or MESSAGE_TERMINAL_FLUSH_SIZE where the descriptor
//   is a terminal (so that a person sees progress soon, without a write a
//   line); before a line that does not fit in the rest of the buffer (a line
//   longer than the buffer is written by itself); and at pm_flushmessages,
//   which the library calls before anything goes to standard output, at
//   pm_error, pm_finish, pm_startmessages, and as the program exits. Lines
//   still gathered are lost by an abort, _exit or a crash, copied by a fork,
//   and overtaken by the program's own writes to standard error.
//   A format with one %u and nothing else to convert has the lines of its
//   values below READY_VALUES made once and copied from then on; a format is
//   known by its text, wherever it lies. A list of values that
//   pm_messagevalues is given again, with at most READY_RUN_LINES values
//   whose lines take at most READY_RUN_BYTES, has its lines copied as one
//   run. Neither changes a byte or a write: every line and every write is as
//   if each line had been made by itself.
#pragma once

#include <cstddef>

// Bytes of messages gathered into one write where standard error is not a
// terminal; a line longer than this is written by itself.
inline constexpr std::size_t MESSAGE_BUFFER_SIZE = 64 * 1024;

// Where it is a terminal, gathered messages go out once they reach this
// much.
inline constexpr std::size_t MESSAGE_TERMINAL_FLUSH_SIZE = 4 * 1024;

// Gathered lines of a format with one %u are kept made for values below
// this.
inline constexpr unsigned READY_VALUES = 64;

// The longest list, in values and in the bytes of its lines, whose lines
// are kept as one run.
inline constexpr std::size_t READY_RUN_LINES = 1024;
inline constexpr std::size_t READY_RUN_BYTES = 32 * 1024;

// Starts the channel for a run, line by line, after writing out what was
// gathered before: the name that begins every line, copied (an empty name
// gives the text alone; a null one, the program record's name), and whether
// informational messages are dropped. Forgets whether a message was lost.
// Call it before the program starts threads that issue messages.
void pm_startmessages(const char* programname, bool quiet);

// Gathers messages from now until the channel is started again, as the
// contract above says; pnm_init must have been called first, since it
// starts the channel anew.
void pm_gathermessages();

// Sends messages to fd instead of standard error (-1 returns them there),
// after writing out what was gathered for the descriptor used until now.
void pm_setmessagedescriptor(int fd);

// Writes out every message gathered so far.
void pm_flushmessages();

// Whether a message could not be written since the channel was started
// (standard error on a full disk, say).
bool pm_messageslost();
