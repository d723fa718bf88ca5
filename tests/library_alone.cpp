// A program of its own on the image library alone, linked with nothing of
// the generator's: it names itself, reads the common options and writes a
// two-pixel grey image, "hi".
#include "imagelib/imagelib.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <cstring>

int main(int argc, char** argv) {
    static const ProgramInfo info = {"alone", "0.1", "Usage: alone [-quiet]\n"};
    pm_setprograminfo(&info);
    pnm_init(&argc, argv);
    pm_message("writing %u pixels", 2U);

    ImageDescription image{};
    image.recordsize = sizeof image;
    image.filledsize = sizeof image;
    image.stream = stdout;
    image.formatcode = PAM_FORMAT;
    image.height = 1;
    image.width = 2;
    image.depth = 1;
    image.maxval = 255;
    image.samplebits = 8;
    std::strcpy(image.tupletype, "GRAYSCALE");
    pnm_writepaminit(&image);
    TupleRow row = pnm_allocpamrow(&image);
    row[0][0] = 'h';
    row[1][0] = 'i';
    pnm_writepamrow(&image, row);
    pm_freerow(row);
    pm_exit(pm_finish());
}
