// tuplegen's record for the image library: the name that -version gives,
// the version the build names (the project's, from CMake), and the -help
// text. The limits it states are the ones that the argument checks and the
// image format hold the program to.
#include "generator/program_info.h"

#ifndef TUPLEGEN_VERSION
#define TUPLEGEN_VERSION "unknown"
#endif

const ProgramInfo tuplegenProgramInfo = {
    "tuplegen",
    TUPLEGEN_VERSION,
    "Usage: tuplegen [-tupletype TEXT] [-quiet] DEPTH MAXVAL\n"
    "\n"
    "Writes to standard output a PAM image one row high whose pixels are every\n"
    "combination of sample values 0..MAXVAL in each of DEPTH planes, in counting\n"
    "order: plane 0 varies slowest, the last plane fastest. The image is\n"
    "(MAXVAL+1)^DEPTH pixels wide.\n"
    "\n"
    "  DEPTH            planes (samples in each pixel), at least 1\n"
    "  MAXVAL           largest sample value, 1 to 65535\n"
    "                   ((MAXVAL+1)^DEPTH may not exceed 4294967295)\n"
    "  -tupletype TEXT  tuple type for the header, such as RGB (at most 255\n"
    "                   characters)\n"
    "\n"
    "Common options:\n"
    "  -quiet           no progress messages (errors are still reported)\n"
    "  -help            show this help and exit\n"
    "  -version         show the version and exit\n"
    "\n"
    "Options take one or two dashes, may be shortened to a unique prefix, and\n"
    "take their value as -name VALUE or -name=VALUE; -- ends the options.\n"
    "\n"
    "Example: all 4096 colours of 4-bit planes, as a PNG:\n"
    "  tuplegen -quiet -tupletype RGB 3 15 | convert pam:- colours.png\n",
};
