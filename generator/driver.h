// The tuple generator's whole run.
#pragma once

// Reads the command line, writes the one-row PAM image of every tuple to
// standard output and returns exit status 0; any failure ends the program
// with its message instead.
int runTupleGenerator(int argc, char** argv);
