#include "fold/driver.h"
#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"

int main(int argc, char** argv) {
    // Before anything is read or written: the raster holds every byte value.
    platformUseBinaryStreams();
    const int status = runTupleFold(argc, argv);
    pm_exit(status != 0 ? status : pm_finish());
}
