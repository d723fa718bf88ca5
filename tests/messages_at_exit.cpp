// A program of its own on the image library alone that reports a message
// and ends without pm_finish: by pm_exit (`exit`) or by returning from main
// (`return`). The gathered line must still reach standard error.
#include "imagelib/imagelib.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <cstring>

int main(int argc, char** argv) {
    static const ProgramInfo info = {"at-exit", "0.1", "Usage: at-exit exit|return\n"};
    pm_setprograminfo(&info);
    pnm_init(&argc, argv);
    if (argc != 2)
        pm_error("Need one argument: exit or return.");
    pm_message("gathered before the %s", argv[1]);
    if (std::strcmp(argv[1], "exit") == 0)
        pm_exit(0);
    return 0;
}
