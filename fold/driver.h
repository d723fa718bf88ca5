// The folder's whole run.
#pragma once

// Reads the command line and the input's header, checks that the mode takes
// the image, writes the folded picture, the Hald CLUT or the .cube to
// standard output and returns exit status 0; any failure ends the program
// with its message instead, before anything is written when the command
// line or the header is at fault.
int runTupleFold(int argc, char** argv);
