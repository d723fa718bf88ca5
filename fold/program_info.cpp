// tuplefold's record for the image library: the name that -version gives,
// the version the build names (the project's, from CMake), and the -help
// text.
#include "fold/program_info.h"

#ifndef TUPLEGEN_VERSION
// Applies when the build does not define the macro, so that the record below still has a version
// string. A build that does define it must give a quoted string, as here.
#define TUPLEGEN_VERSION "unknown"
#endif

// The values go to the record's fields by position. The adjacent literals of the help text join
// into one string, so a comma between two of them would start a further value. The examples agree
// with the shapes stated: 3 255 gives 256^3 = 16777216 tuples, a square of 4096 x 4096; 3 63 gives
// 64 = 8^2 values, so level 8 and 512 x 512.
const ProgramInfo tuplefoldProgramInfo = {
    "tuplefold",
    TUPLEGEN_VERSION,
    "Usage: tuplefold [-width N | -hald | -cube] [-quiet] [FILE]\n"
    "\n"
    "Reads one PAM image from FILE, or from standard input without one or for\n"
    "-, and writes to standard output:\n"
    "\n"
    "  (no option)  its tuples folded into a picture, in their order: s x s\n"
    "               where their count is a square, 2s x s where it is twice\n"
    "               one, otherwise the exact shape nearest a square, wider\n"
    "               than high; depth, maxval, tuple type and raster kept\n"
    "  -width N     the same in rows of N tuples (N divides the count)\n"
    "  -hald        from tuplegen's row of depth 3 whose MAXVAL+1 is a square\n"
    "               L^2 (3 3, 3 15, 3 63, 3 255, ...), the Hald CLUT of level\n"
    "               L: L^3 x L^3, TUPLTYPE RGB, red fastest\n"
    "  -cube        a .cube 3D LUT: from tuplegen's row of depth 3 (1 high,\n"
    "               (MAXVAL+1)^3 wide) the identity of size MAXVAL+1, from a\n"
    "               Hald image (L^3 x L^3, depth 3) its table of size L^2;\n"
    "               sizes 2 to 256\n"
    "\n"
    "Common options:\n"
    "  -quiet           no informational messages (errors are still reported)\n"
    "  -help            show this help and exit\n"
    "  -version         show the version and exit\n"
    "\n"
    "Examples:\n"
    "  tuplegen -quiet -tupletype RGB 3 255 | tuplefold | convert pam:- all.png\n"
    "  tuplegen -quiet 3 63 | tuplefold -hald | convert pam:- hald8.png\n"
    "  tuplegen -quiet 3 32 | tuplefold -cube > identity33.cube\n",
};
