// A program of its own on the image library alone.
//
// With `exit` or `return` it gathers its messages and ends without
// pm_finish, by pm_exit or by returning from main: the gathered line must
// still reach standard error. With `no-init` it never calls pnm_init, and
// with `no-record` it does not hand over its record either, and it ends by
// returning from main: its messages are shown all the same, under the
// record's name or the unnamed program's.
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <cstring>

int main(int argc, char** argv) {
    static const ProgramInfo info = {"at-exit", "0.1", "Usage: at-exit exit|return|no-init|no-record\n"};
    const char* const mode = argc == 2 ? argv[1] : "";
    if (std::strcmp(mode, "no-init") == 0 || std::strcmp(mode, "no-record") == 0) {
        if (std::strcmp(mode, "no-init") == 0)
            pm_setprograminfo(&info);
        pm_message("shown without pnm_init");
        pm_message("value %u", 1U);
        const unsigned values[] = {2, 3};
        pm_messagevalues("value %u", values, 2);
        return 0;
    }
    pm_setprograminfo(&info);
    pnm_init(&argc, argv);
    pm_gathermessages();
    if (argc != 2)
        pm_error("Need one argument: exit or return.");
    pm_message("gathered before the %s", argv[1]);
    if (std::strcmp(argv[1], "exit") == 0)
        pm_exit(0);
    return 0;
}
