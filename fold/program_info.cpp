// tuplefold's record for the image library: the name that -version gives,
// the version the build names (the project's, from CMake), and the -help
// text.
#include "fold/program_info.h"

#ifndef TUPLEGEN_VERSION
// Applies when the build does not define the macro, so that the record below still has a version
// string. A build that does define it must give a quoted string, as here.
#define TUPLEGEN_VERSION "unknown"
#endif

const ProgramInfo tuplefoldProgramInfo = {
    "tuplefold",
    TUPLEGEN_VERSION,
    "Usage: tuplefold [-width N] [-quiet] [FILE]\n"
    "       tuplefold -hald [-level L] | -cube [-size N] | -strip [-size N] [-flip]\n"
    "                 | -tiles [-size N] [-flip]   [-from LAYOUT] [-quiet] [FILE]\n"
    "\n"
    "Reads FILE, or standard input without one or for -, and writes to\n"
    "standard output:\n"
    "\n"
    "  (no option)  the tuples of a PAM image folded into a picture, in their\n"
    "               order: s x s where their count is a square, 2s x s where\n"
    "               it is twice one, otherwise the exact shape nearest a\n"
    "               square, wider than high; the raster kept\n"
    "  -width N     the same in rows of N tuples (N divides the count)\n"
    "\n"
    "or, from a 3D look-up table (a .cube file, or an image: PAM, PGM or PPM,\n"
    "grey or colour, alpha dropped, 8 or 16 bits):\n"
    "\n"
    "  -hald        a Hald CLUT of level L (L^3 x L^3, L^2 entries a side,\n"
    "               16-bit); -level L, 2 to 16, or the table's own\n"
    "  -cube        a .cube file; -size N, 2 to 256, or the table's own\n"
    "  -strip       N tiles of N x N side by side (N^2 x N, as Unreal Engine's\n"
    "               and ReShade's LUT images)\n"
    "  -tiles       s x s tiles of N x N for N = s^2 (512 x 512 at N = 64, as\n"
    "               OBS's LUT filter reads); -size a square\n"
    "  -flip        the strip or the tiles with green rising upward\n"
    "\n"
    "  Where the sizes differ the table is interpolated tetrahedrally. An\n"
    "  image's layout is known by its shape: 1 high is tuplegen's row, L^3 x\n"
    "  L^3 a Hald image, N^2 x N a strip. -from row, hald, strip or tiles\n"
    "  names it: the folded picture of a row is square, so it needs -from row,\n"
    "  and the tiles have a Hald's shape, so they need -from tiles.\n"
    "\n"
    "Common options:\n"
    "  -quiet           no informational messages (errors are still reported)\n"
    "  -help            show this help and exit\n"
    "  -version         show the version and exit\n"
    "\n"
    "Examples:\n"
    "  tuplegen -quiet -tupletype RGB 3 255 | tuplefold | convert pam:- all.png\n"
    "  tuplegen -quiet 3 63 | tuplefold -hald | convert pam:- PNG48:hald8.png\n"
    "  tuplegen -quiet 3 32 | tuplefold -cube > identity33.cube\n"
    "  convert graded-hald8.png pam:- | tuplefold -cube -size 33 > look33.cube\n"
    "  tuplefold -hald -level 8 look.cube | convert pam:- PNG48:look-hald8.png\n"
    "  tuplegen -quiet 3 15 | tuplefold | tuplefold -from row -cube\n",
};
