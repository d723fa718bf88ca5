/*
 * Turns a request to exit into an exception carrying the status.
 */
#include "tests/support/observed_exit.h"

#include "imagelib/program_exit.h"

void pm_exit(int status) {
    throw ProgramExit{status};
}
