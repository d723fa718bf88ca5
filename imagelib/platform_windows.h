// What the Windows seam decides beyond the common platform calls, declared
// for its tests.
#pragma once

// The errno value that a failed WriteFile's system error code stands for:
// EPIPE for a reader that has gone, ENOSPC for a full disk, EBADF for a
// handle that can't be written, and EIO for any other.
int platformErrnoOfWriteFailure(unsigned long code);
