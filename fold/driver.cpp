#include "fold/driver.h"

#include "fold/picture.h"
#include "fold/program_info.h"
#include "fold/read_fold_arguments.h"
#include "imagelib/imagelib.h"
#include "imagelib/platform.h"
#include "lut/lut_conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The stream the image comes from: the named file, or standard input. Where
// no file may be opened by its name (a WebAssembly host that gives the
// program no folder), the reason says how to give it instead.
std::FILE* openInput(const char* path) {
    if (path == nullptr)
        return stdin;
    errno = 0;
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        const int error = errno != 0 ? errno : ENOENT;
        const std::string reason =
            platformNamedFilesRefused(error)
                ? std::string("tuplefold reads standard input only here: give the file as tuplefold < ") + path
                : std::string(std::strerror(error));
        pm_error("Can't open the input file '%s': %s", path, reason.c_str());
    }
    return stream;
}

}  // namespace

int runTupleFold(int argc, char** argv) {
    pm_setprograminfo(&tuplefoldProgramInfo);
    pnm_init(&argc, argv);

    FoldArgs args;
    readFoldArguments(argc, argv, &args);

    std::FILE* input = openInput(args.inputpath);
    if (args.mode == FoldMode::Picture) {
        ImageDescription in;
        pnm_readpaminit(input, &in);
        const ImageDescription out = describePicture(in, args.width, stdout);
        pnm_writepaminit(&out);
        writePicture(in);
        return 0;
    }
    const LutOutput outputs[] = {LutOutput::Hald, LutOutput::Hald, LutOutput::Cube, LutOutput::Strip, LutOutput::Tiles};
    const LutRequest request{outputs[static_cast<int>(args.mode)], args.level, args.size, args.flip, args.from};
    convertLut(input, request, stdout);
    return 0;
}
