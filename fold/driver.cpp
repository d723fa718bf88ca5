#include "fold/driver.h"

#include "fold/picture.h"
#include "fold/program_info.h"
#include "fold/read_fold_arguments.h"
#include "imagelib/imagelib.h"
#include "lut/lut_conversion.h"

#include <cstdio>

int runTupleFold(int argc, char** argv) {
    pm_setprograminfo(&tuplefoldProgramInfo);
    pnm_init(&argc, argv);

    FoldArgs args;
    readFoldArguments(argc, argv, &args);

    std::FILE* input = pm_openinput(args.inputpath);
    if (args.mode == FoldMode::Picture) {
        ImageDescription in;
        pnm_readpaminit(input, &in);
        const ImageDescription out = describePicture(in, args.width, stdout);
        pnm_writepaminit(&out);
        writePicture(in);
        return 0;
    }
    const LutOutput output = args.mode == FoldMode::Hald    ? LutOutput::Hald
                             : args.mode == FoldMode::Cube  ? LutOutput::Cube
                             : args.mode == FoldMode::Strip ? LutOutput::Strip
                                                            : LutOutput::Tiles;
    const LutRequest request{output, args.level, args.size, args.flip, args.from};
    convertLut(input, request, stdout);
    return 0;
}
