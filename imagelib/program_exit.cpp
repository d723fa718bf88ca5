#include "imagelib/program_exit.h"

#include "imagelib/imagelib.h"

#include <cstdlib>

void pm_exit(int status) {
    // Success is only reported once the image has safely left; a failure
    // there ends the program through pm_error, with status 1.
    if (status == 0)
        pm_closestdout();
    std::exit(status);
}
