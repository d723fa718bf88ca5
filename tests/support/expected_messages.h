// The progress messages that tuplegen must report, stated from the
// recursion's contract, independently of the program.
#pragma once

#include <string>
#include <vector>

// One progress line for each nextplane, in the order given.
std::string progressLines(const std::vector<unsigned>& nextplanes);

// The progress lines of a whole run: one call for each plane k and each
// combination of the planes below it, depth first, each call's line before
// those of the calls it makes.
std::string expectedProgress(unsigned depth, unsigned maxval);
