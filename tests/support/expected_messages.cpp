/*
 * Builds the expected progress text by walking the recursion to list its planes, then formatting
 * one line for each.
 */
#include "tests/support/expected_messages.h"

namespace {

// Adds its own plane before recursing, so depth 2 with maxval 1 gives 0, 1, 1. The last plane
// makes no further calls.
void addCall(std::vector<unsigned>& nextplanes, unsigned plane, unsigned depth, unsigned maxval) {
    nextplanes.push_back(plane);
    if (plane + 1 < depth)
        for (unsigned value = 0; value <= maxval; ++value)
            addCall(nextplanes, plane + 1, depth, maxval);
}

}  // namespace

std::string progressLines(const std::vector<unsigned>& nextplanes) {
    std::string lines;
    for (unsigned plane : nextplanes)
        lines += "tuplegen: permuteHigherPlanes() called for nextplane=" + std::to_string(plane) + "\n";
    return lines;
}

std::string expectedProgress(unsigned depth, unsigned maxval) {
    std::vector<unsigned> nextplanes;
    addCall(nextplanes, 0, depth, maxval);
    return progressLines(nextplanes);
}
