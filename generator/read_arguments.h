// The command line of the tuple generator.
#pragma once

#include "generator/generator_args.h"

// Takes the -tupletype option and the two positional arguments, depth and
// maxval, into *args. A bad command line ends the program with its message;
// on return depth >= 1, maxval is 1..65535, (maxval+1)^depth <= 4294967295
// and the tuple type has at most 255 characters.
void readArguments(int argc, char** argv, GeneratorArgs* args);
