#include "fold/driver.h"

#include "fold/cube.h"
#include "fold/hald.h"
#include "fold/picture.h"
#include "fold/program_info.h"
#include "fold/read_fold_arguments.h"
#include "imagelib/imagelib.h"

#include <cstdio>

int runTupleFold(int argc, char** argv) {
    pm_setprograminfo(&tuplefoldProgramInfo);
    pnm_init(&argc, argv);

    FoldArgs args;
    readFoldArguments(argc, argv, &args);

    ImageDescription in;
    pnm_readpaminit(pm_openinput(args.inputpath), &in);

    switch (args.mode) {
    case FoldMode::Picture: {
        const ImageDescription out = describePicture(in, args.width, stdout);
        pnm_writepaminit(&out);
        writePicture(in);
        break;
    }
    case FoldMode::Hald: {
        const ImageDescription out = describeHald(in, stdout);
        pnm_writepaminit(&out);
        writeHald(in, out);
        break;
    }
    case FoldMode::Cube: {
        const CubeForm form = cubeForm(in);
        writeCube(in, form, stdout);
        break;
    }
    }
    return 0;
}
