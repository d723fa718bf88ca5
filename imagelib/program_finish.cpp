#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

int pm_finish() {
    // Success is only reported once the output has safely left: a failure
    // there ends the program through pm_error, with status 1.
    imageOutputClose();
    // Lost messages leave no way to report the loss but the status, as
    // coreutils does when standard error fails; the output is whole.
    pm_flushmessages();
    return pm_messageslost() ? 1 : 0;
}
