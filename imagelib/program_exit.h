// The library's one way out of the program. It is defined in a file of its
// own so that a test or fuzzing harness can link a replacement that records
// the status instead of ending the process.
#pragma once

// Ends the program with the status; pending messages are already out.
// Status 0 first closes standard output (pm_closestdout), and becomes 1
// when a message could not be written to standard error.
[[noreturn]] void pm_exit(int status);
