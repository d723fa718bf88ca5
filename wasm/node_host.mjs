// Runs a WASI module under Node as a native program runs: its standard
// output and standard error are this process's descriptors 1 and 2, written
// with fs.writeSync, and its exit status is this process's.
//
// A reader that has gone away ends the program at once with status 141, as
// SIGPIPE ends the native one (Node ignores SIGPIPE, so it can't be raised).
import fs from 'node:fs';
import tty from 'node:tty';

import { ERRNO, runWasi } from './wasi_host.mjs';

const BROKEN_PIPE_STATUS = 128 + 13;

const ERRNO_OF_CODE = {
  EAGAIN: ERRNO.AGAIN,
  EBADF: ERRNO.BADF,
  EFBIG: 22,
  EINVAL: ERRNO.INVAL,
  EIO: ERRNO.IO,
  ENOSPC: ERRNO.NOSPC,
  EDQUOT: 19,
  EPIPE: ERRNO.PIPE,
};

// Waits a millisecond without giving up the thread: the module's write is
// synchronous.
const pause = new Int32Array(new SharedArrayBuffer(4));

function sinkTo(fd) {
  return (bytes) => {
    let offset = 0;
    while (offset < bytes.length) {
      try {
        offset += fs.writeSync(fd, bytes, offset, bytes.length - offset);
      } catch (error) {
        if (error.code === 'EAGAIN') {
          // A descriptor that a parent left non-blocking.
          Atomics.wait(pause, 0, 0, 1);
          continue;
        }
        if (error.code === 'EPIPE')
          process.exit(BROKEN_PIPE_STATUS);
        return ERRNO_OF_CODE[error.code] ?? ERRNO.IO;
      }
    }
    return ERRNO.SUCCESS;
  };
}

// Runs the module at `path` (a path or a file: URL) with `args`, the
// program's name first, and ends this process with its status.
export async function runModuleFile(path, args, options = {}) {
  const module = await WebAssembly.compile(fs.readFileSync(path));
  const status = await runWasi(module, {
    args,
    stdout: sinkTo(1),
    stderr: sinkTo(2),
    isTerminal: { 1: tty.isatty(1), 2: tty.isatty(2) },
    ...options,
  });
  process.exit(status);
}
