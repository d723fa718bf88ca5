#include "generator/driver.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"

int main(int argc, char** argv) {
    // Before anything is written: the raster holds every byte value.
    platformUseBinaryStreams();
    pm_exit(runTupleGenerator(argc, argv));
}
