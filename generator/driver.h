// The tuple generator's whole run.
#pragma once

#include "generator/generator_args.h"
#include "imagelib/image_records.h"

#include <cstdio>

// The record of the one-row image of every tuple that args allow, written to
// stream: width (maxval+1)^depth, which the command line has bounded to 32
// bits.
ImageDescription describeImage(const GeneratorArgs& args, std::FILE* stream);

// Reads the command line, writes the one-row PAM image of every tuple to
// standard output and returns exit status 0; any failure ends the program
// with its message instead.
int runTupleGenerator(int argc, char** argv);
