/*
 * Ends the process through std::exit, which still runs atexit handlers and static destructors.
 */
#include "imagelib/program_exit.h"

#include <cstdlib>

void pm_exit(int status) {
    std::exit(status);
}
