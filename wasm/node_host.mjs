// Runs a WASI module under Node as a native program runs: its standard
// output and standard error are this process's descriptors 1 and 2, and
// its exit status is this process's.
//
// Each write goes straight to the descriptor with fs.writeSync, as the
// native program's write(2) does. A descriptor that a parent left
// non-blocking says EAGAIN when it is full, and is then waited on, never
// polled: on Linux a pipe or a terminal is opened anew through /proc, a
// blocking file description of the same pipe or terminal, whose writes wait
// in the kernel as a blocking one's do (for a pipe, a read end is held open
// for the moment of that open, so that it can't wait for a reader that has
// gone); anything else (a socket, a system without /proc) has its writes go
// through a helper thread from then on, which writes them with Node's own
// asynchronous streams (that wait for the descriptor in the event loop),
// while this thread, whose program is synchronous, sleeps in Atomics.wait
// until the helper says they are done. The helper is started only then: a
// thread takes about 50 ms to start. Standard input, left non-blocking, is
// waited on alike through a blocking file description of its own.
//
// A reader that has gone away ends the program at once with status 141, as
// SIGPIPE ends the native one (Node ignores SIGPIPE, so it can't be raised).
//
// Node puts /dev/null, opened for reading and writing, in the place of any
// of descriptors 0, 1 and 2 that it finds closed at its start; on Linux that
// stand-in is recognised (/proc/self/fdinfo), and the program finds the
// descriptor closed, as the native one does.
import fs from 'node:fs';
import tty from 'node:tty';
import { Worker } from 'node:worker_threads';

import { runWasi } from './wasi_host.mjs';

const BROKEN_PIPE_STATUS = 128 + 13;

// The errors the helper tells by number (0: none).
const HELPER_ERRORS = ['', 'EPIPE', 'ENOSPC', 'EIO', 'EBADF', 'EFBIG', 'EDQUOT', 'EINVAL', 'ECONNRESET'];

// The helper thread: takes { fd, bytes } messages, writes each through a
// stream of its descriptor, and tells the result in the shared words
// (done, then the number of its error in HELPER_ERRORS).
const HELPER = `
const { parentPort, workerData } = require('node:worker_threads');
const net = require('node:net');
const tty = require('node:tty');
const words = new Int32Array(workerData);
const streams = new Map();
const NAMES = ${JSON.stringify(HELPER_ERRORS)};
function streamOf(fd) {
  let stream = streams.get(fd);
  if (!stream) {
    stream = tty.isatty(fd) ? new tty.WriteStream(fd) : new net.Socket({ fd, readable: false, writable: true });
    stream.on('error', () => {});
    streams.set(fd, stream);
  }
  return stream;
}
function tell(error) {
  const number = error ? NAMES.indexOf(error.code) : 0;
  Atomics.store(words, 1, number < 0 ? NAMES.indexOf('EIO') : number);
  Atomics.store(words, 0, 1);
  Atomics.notify(words, 0);
}
parentPort.on('message', ({ fd, bytes }) => {
  try {
    streamOf(fd).write(bytes, tell);
  } catch (error) {
    tell(error);
  }
});
`;
let helper = null;
let helperWords = null;

// Writes the bytes through the helper thread and waits, asleep, for it.
function writeThroughHelper(fd, bytes) {
  if (helper === null) {
    const shared = new SharedArrayBuffer(8);
    helperWords = new Int32Array(shared);
    helper = new Worker(HELPER, { eval: true, workerData: shared, stdout: false, stderr: false });
    helper.unref();
  }
  Atomics.store(helperWords, 0, 0);
  helper.postMessage({ fd, bytes: bytes.slice() });
  Atomics.wait(helperWords, 0, 0);
  return HELPER_ERRORS[Atomics.load(helperWords, 1)] || undefined;
}

// A blocking file description of the pipe or terminal at fd, or null: one
// for writing, or with `forReading` one for reading. Opening a pipe's end
// waits until the other end has someone; that other end is held open here
// for the moment of the open, so that it never waits for a side that has
// gone (or, for reading, never takes a writer that has gone for one to come).
function reopenBlocking(fd, forReading = false) {
  const path = `/proc/self/fd/${fd}`;
  const { O_RDONLY, O_WRONLY, O_NONBLOCK, O_NOCTTY } = fs.constants;
  const [mode, otherSide] = forReading ? [O_RDONLY, O_WRONLY] : [O_WRONLY, O_RDONLY];
  try {
    const status = fs.fstatSync(fd);
    if (status.isFIFO()) {
      const held = fs.openSync(path, otherSide | O_NONBLOCK);
      try {
        return fs.openSync(path, mode);
      } finally {
        fs.closeSync(held);
      }
    }
    if (tty.isatty(fd)) return fs.openSync(path, mode | O_NOCTTY);
  } catch {
    // No /proc, or not a pipe or a terminal there.
  }
  return null;
}

function sinkTo(fd) {
  // Where the writes go once fd has said EAGAIN: a blocking descriptor of
  // the same file, or the helper thread.
  let target = fd;
  let throughHelper = false;
  return (bytes) => {
    let offset = 0;
    let error;
    while (offset < bytes.length && !throughHelper) {
      try {
        offset += fs.writeSync(target, bytes, offset, bytes.length - offset);
      } catch (thrown) {
        if (thrown.code === 'EAGAIN' && target === fd) {
          const reopened = reopenBlocking(fd);
          if (reopened === null) throughHelper = true;
          else target = reopened;
        } else if (thrown.code === 'EAGAIN') {
          throughHelper = true;
        } else if (thrown.code !== 'EINTR') {
          error = thrown.code ?? 'EIO';
          break;
        }
      }
    }
    if (throughHelper && offset < bytes.length) error = writeThroughHelper(fd, bytes.subarray(offset));
    if (error === 'EPIPE') process.exit(BROKEN_PIPE_STATUS);
    return error;
  };
}

// What the program reads from descriptor 0: this process's standard input,
// read as it comes. One that a parent left non-blocking says EAGAIN when
// nothing has come yet, and is then waited on in the kernel as the output
// is: a pipe or a terminal through a blocking file description opened anew
// (see reopenBlocking); anything else (a socket, a system without /proc) in
// short sleeps.
function standardInput() {
  const pause = new Int32Array(new SharedArrayBuffer(4));
  let source = 0;
  let reopenTried = false;
  return (bytes) => {
    for (;;) {
      try {
        return fs.readSync(source, bytes, 0, bytes.length, null);
      } catch (thrown) {
        if (thrown.code === 'EOF') return 0;
        if (thrown.code === 'EAGAIN') {
          if (!reopenTried) {
            reopenTried = true;
            source = reopenBlocking(0, true) ?? 0;
          }
          if (source === 0) Atomics.wait(pause, 0, 0, 5);
        } else if (thrown.code !== 'EINTR') {
          return thrown.code ?? 'EIO';
        }
      }
    }
  };
}

// Whether descriptor fd is the /dev/null that Node opened in place of a
// closed one: opened for reading and writing, which a shell's redirection
// of a standard stream never does but for `<>`. Where /proc isn't there,
// it can't be told, and the descriptor counts as open.
function closedAtStart(fd) {
  try {
    const status = fs.fstatSync(fd);
    if (!status.isCharacterDevice() || status.rdev !== fs.statSync('/dev/null').rdev) return false;
    const flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
    return flags !== null && (parseInt(flags[1], 8) & 3) === 2;
  } catch {
    return false;
  }
}

// Runs the module at `path` (a path or a file: URL) with `args`, the
// program's name first, and ends this process with its status.
export async function runModuleFile(path, args, options = {}) {
  const module = await WebAssembly.compile(fs.readFileSync(path));
  const status = await runWasi(module, {
    args,
    stdin: standardInput(),
    stdout: sinkTo(1),
    stderr: sinkTo(2),
    isTerminal: { 1: tty.isatty(1), 2: tty.isatty(2) },
    closed: [0, 1, 2].filter(closedAtStart),
    ...options,
  });
  process.exit(status);
}
