#include "imagelib/program_exit.h"

#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

#include <cstdlib>

void pm_exit(int status) {
    // Success is only reported once the image has safely left; a failure
    // there ends the program through pm_error, with status 1.
    if (status == 0) {
        pm_closestdout();
        // Lost messages leave no way to report the loss but the status,
        // as coreutils does when standard error fails; the image is whole.
        pm_flushmessages();
        if (pm_messageslost())
            status = 1;
    }
    std::exit(status);
}
