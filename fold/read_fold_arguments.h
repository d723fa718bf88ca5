// The command line of the folder.
#pragma once

#include "fold/fold_args.h"

// Takes the options -width, -hald and -cube and at most one argument, the
// input file ("-" for standard input), into *args. A bad command line ends
// the program with its message; on return -width is 1 to 4294967295 and
// only with the picture.
void readFoldArguments(int argc, char** argv, FoldArgs* args);
