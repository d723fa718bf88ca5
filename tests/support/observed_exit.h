// Tests link this in place of the process's exit point: an error exit
// throws instead of ending the process, so it can be observed in-process.
#pragma once

struct ProgramExit {
    int status;
};
