// The library's one way out of the program. It is defined in a file of its
// own so that a test or fuzzing harness can link a replacement that records
// the status instead of ending the process.
#pragma once

// Ends the program with the status, and does nothing else: whatever can
// fail (closing standard output, reporting) is done before, by pm_error or
// pm_finish. Messages gathered by then are written out as the process ends.
[[noreturn]] void pm_exit(int status);
