// The command line of the folder.
#pragma once

#include "fold/fold_args.h"

// Takes the options -width, -hald, -cube, -strip, -tiles, -level, -size,
// -flip and -from and at most one argument, the input file ("-" for
// standard input), into *args. A bad command line ends the program with its
// message; on return -width is 1 to 4294967295 and only with the picture,
// -level 2 to 16 and only with -hald, -size 2 to 256 (a square for -tiles)
// and only with -cube, -strip or -tiles, -flip only with -strip or -tiles,
// and -from only with a table's output.
void readFoldArguments(int argc, char** argv, FoldArgs* args);
