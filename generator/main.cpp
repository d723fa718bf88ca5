#include "generator/driver.h"
#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"

int main(int argc, char** argv) {
    // Before anything is written: the raster holds every byte value.
    platformUseBinaryStreams();
    const int status = runTupleGenerator(argc, argv);
    pm_exit(status != 0 ? status : pm_finish());
}
