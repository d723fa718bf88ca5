// A small WASI host for tuplegen's WebAssembly module: the calls of
// wasi_snapshot_preview1 that a command-line program writing to standard
// output and standard error makes, in plain JavaScript with no import of
// its own, so that one file serves Node, a browser page and a Worker.
//
// (Node's own node:wasi is not used: it has been seen to crash the process
// once a module with a large memory writes, a garbage collection inside its
// fast call from fd_write.)
//
//   const status = await runWasi(module, { args, stdout, stderr, isTerminal, env, imports });
//
// - module: a compiled WebAssembly.Module (WebAssembly.compile or
//   new WebAssembly.Module).
// - args: the command line, the program's name first (args[0]).
// - stdout(bytes), stderr(bytes): called synchronously for every write to
//   descriptor 1 or 2, with a Uint8Array that is a view of the module's
//   memory and valid only during the call (copy it to keep it). The one
//   rule of a sink:
//     - it takes every byte before it returns, and returns nothing (any
//       value but a string, such as what `chunks.push(bytes)` gives, also
//       means that every byte was taken);
//     - one that must wait ("later": a slow reader, a full pipe) waits
//       inside the call, blocked, not returning until it has taken the
//       bytes: the program is synchronous, and there is no "ask me again"
//       (in a Worker, Atomics.wait blocks without using the processor);
//     - one that fails returns the error's name, a string: 'EPIPE' for a
//       reader gone away, 'ENOSPC' for a full disk, 'EIO', or another
//       POSIX name; the program gets that error (a name this host doesn't
//       know, 'EAGAIN' among them, as EIO).
//   A missing callback discards what it is given.
// - isTerminal: optional, { 1: bool, 2: bool }: which of standard output and
//   standard error the program should take for a terminal (it writes its
//   progress messages to a terminal in smaller pieces).
// - env: optional, the environment as an array of "NAME=value" strings
//   (empty by default).
// - imports: optional, more wasi_snapshot_preview1 functions, or
//   replacements of these, each given { memory(), view(), base } as its
//   `this`, where base holds this host's own functions.
// - modules: optional, more import modules by name ({ name: { function } }),
//   for a module that imports functions of its own beside WASI's.
//
// runWasi is asynchronous only in instantiating (a browser's main thread
// may not instantiate a large module synchronously); the program then runs
// to its end synchronously. The promise resolves to the exit status, the
// code given to proc_exit (0 when _start returns).
//
// - closed: optional, an array of the descriptors among 0, 1 and 2 that
//   the program is to find closed from its start (EBADF), as a shell's
//   `2>&-` leaves them.
//
// - stdin(bytes): optional, what descriptor 0 reads: called synchronously
//   for each read with a Uint8Array, a view of the module's memory valid
//   only during the call, to fill from its start; returns how many bytes it
//   put there (0 at the end of the input, and from then on), or an error's
//   name as a sink does. One that must wait for input waits inside the
//   call. Without it, descriptor 0 reads as empty.
//
// Any descriptor but 0, 1 and 2 is EBADF, and so are 1 and 2 once the
// program has closed them.

export const ERRNO = Object.freeze({
  SUCCESS: 0,
  AGAIN: 6,
  BADF: 8,
  FAULT: 21,
  INVAL: 28,
  IO: 29,
  NOSPC: 51,
  NOSYS: 52,
  PIPE: 64,
  SPIPE: 70,
});

// The errors a sink may name, as WASI numbers them.
const ERRNO_OF_NAME = Object.freeze({
  EACCES: 2, EBADF: 8, EDQUOT: 19, EFBIG: 22, EINVAL: 28, EIO: 29, ENOSPC: 51, ENXIO: 60, EPERM: 63,
  EPIPE: 64, ECONNRESET: 15, ETIMEDOUT: 73,
});

// What a sink's return says: 0 (every byte taken) or a WASI errno.
function sinkError(result) {
  if (typeof result !== 'string') return ERRNO.SUCCESS;
  return ERRNO_OF_NAME[result] ?? ERRNO.IO;
}

const FILETYPE_UNKNOWN = 0;
const FILETYPE_CHARACTER_DEVICE = 2;
const RIGHT_FD_READ = 1n << 1n;
const RIGHT_FD_WRITE = 1n << 6n;
const RIGHT_POLL_FD_READWRITE = 1n << 27n;
const CLOCK_REALTIME = 0;

// proc_exit's way out of the module's code.
class ProgramExit {
  constructor(status) {
    this.status = status;
  }
}

function encodeStrings(strings) {
  const encoder = new TextEncoder();
  return strings.map((text) => {
    const bytes = encoder.encode(String(text));
    const withEnd = new Uint8Array(bytes.length + 1);
    withEnd.set(bytes);
    return withEnd;
  });
}

export async function runWasi(module, options = {}) {
  const args = encodeStrings(options.args ?? ['program']);
  const env = encodeStrings(options.env ?? []);
  const isTerminal = options.isTerminal ?? {};
  const sinks = { 1: options.stdout, 2: options.stderr };
  const open = { 0: true, 1: true, 2: true };
  for (const fd of options.closed ?? []) open[fd] = false;
  let instance = null;

  const memory = () => instance.exports.memory;
  // A fresh view each time: growing the memory replaces its buffer.
  const view = () => new DataView(memory().buffer);
  const bytes = (pointer, length) => new Uint8Array(memory().buffer, pointer, length);

  // The sizes, then the pointers and the NUL-terminated strings, of
  // args_get and environ_get.
  const sizesOf = (strings) => (countPointer, sizePointer) => {
    const memoryView = view();
    memoryView.setUint32(countPointer, strings.length, true);
    memoryView.setUint32(sizePointer, strings.reduce((sum, text) => sum + text.length, 0), true);
    return ERRNO.SUCCESS;
  };
  const stringsOf = (strings) => (pointers, buffer) => {
    const memoryView = view();
    let next = buffer;
    strings.forEach((text, index) => {
      memoryView.setUint32(pointers + 4 * index, next, true);
      bytes(next, text.length).set(text);
      next += text.length;
    });
    return ERRNO.SUCCESS;
  };

  const wasi = {
    args_sizes_get: sizesOf(args),
    args_get: stringsOf(args),
    environ_sizes_get: sizesOf(env),
    environ_get: stringsOf(env),

    fd_write(fd, iovs, iovsLength, writtenPointer) {
      if (!open[fd] || fd === 0)
        return ERRNO.BADF;
      const sink = sinks[fd];
      let written = 0;
      for (let index = 0; index < iovsLength; index++) {
        const memoryView = view();
        const pointer = memoryView.getUint32(iovs + 8 * index, true);
        const length = memoryView.getUint32(iovs + 8 * index + 4, true);
        if (length === 0)
          continue;
        const error = sink ? sinkError(sink(bytes(pointer, length))) : ERRNO.SUCCESS;
        if (error) {
          // Like writev: what went out before the failure is counted, and
          // the failure comes with the next write.
          if (written > 0)
            break;
          return error;
        }
        written += length;
      }
      view().setUint32(writtenPointer, written, true);
      return ERRNO.SUCCESS;
    },

    fd_read(fd, iovs, iovsLength, readPointer) {
      if (fd !== 0 || !open[0])
        return ERRNO.BADF;
      // One read of the source, into the first buffer that has room.
      let got = 0;
      const memoryView = view();
      for (let index = 0; index < iovsLength && options.stdin; index++) {
        const pointer = memoryView.getUint32(iovs + 8 * index, true);
        const length = memoryView.getUint32(iovs + 8 * index + 4, true);
        if (length === 0) continue;
        const result = options.stdin(bytes(pointer, length));
        if (typeof result === 'string') return ERRNO_OF_NAME[result] ?? ERRNO.IO;
        got = result;
        break;
      }
      view().setUint32(readPointer, got, true);
      return ERRNO.SUCCESS;
    },

    fd_close(fd) {
      if (!open[fd])
        return ERRNO.BADF;
      open[fd] = false;
      return ERRNO.SUCCESS;
    },

    fd_fdstat_get(fd, statPointer) {
      if (!open[fd])
        return ERRNO.BADF;
      // A terminal is a character device that can't seek or tell, which is
      // what the C library's isatty asks.
      const memoryView = view();
      const rights = fd === 0 ? RIGHT_FD_READ : RIGHT_FD_WRITE;
      memoryView.setUint8(statPointer, isTerminal[fd] ? FILETYPE_CHARACTER_DEVICE : FILETYPE_UNKNOWN);
      memoryView.setUint16(statPointer + 2, 0, true);
      memoryView.setBigUint64(statPointer + 8, rights | RIGHT_POLL_FD_READWRITE, true);
      memoryView.setBigUint64(statPointer + 16, 0n, true);
      return ERRNO.SUCCESS;
    },

    fd_fdstat_set_flags(fd) {
      return open[fd] ? ERRNO.SUCCESS : ERRNO.BADF;
    },

    fd_seek(fd) {
      return open[fd] ? ERRNO.SPIPE : ERRNO.BADF;
    },

    fd_prestat_get() {
      // No folders are given to the program.
      return ERRNO.BADF;
    },

    fd_prestat_dir_name() {
      return ERRNO.BADF;
    },

    // Every subscription is reported ready at once: a sink waits inside its
    // call, so a write never says "try again", and the program sleeps on
    // no clock.
    poll_oneoff(subscriptions, events, count, eventsPointer) {
      const memoryView = view();
      for (let index = 0; index < count; index++) {
        const subscription = subscriptions + 48 * index;
        const event = events + 32 * index;
        memoryView.setBigUint64(event, memoryView.getBigUint64(subscription, true), true);
        memoryView.setUint16(event + 8, ERRNO.SUCCESS, true);
        memoryView.setUint8(event + 10, memoryView.getUint8(subscription + 8));
        memoryView.setBigUint64(event + 16, 0n, true);
        memoryView.setUint16(event + 24, 0, true);
      }
      memoryView.setUint32(eventsPointer, count, true);
      return ERRNO.SUCCESS;
    },

    clock_time_get(id, precision, timePointer) {
      const nanoseconds =
        id === CLOCK_REALTIME
          ? BigInt(Date.now()) * 1000000n
          : BigInt(Math.round(globalThis.performance.now() * 1e6));
      view().setBigUint64(timePointer, nanoseconds, true);
      return ERRNO.SUCCESS;
    },

    clock_res_get(id, resolutionPointer) {
      view().setBigUint64(resolutionPointer, 1000n, true);
      return ERRNO.SUCCESS;
    },

    random_get(pointer, length) {
      const target = bytes(pointer, length);
      if (globalThis.crypto?.getRandomValues) {
        for (let start = 0; start < length; start += 65536)
          globalThis.crypto.getRandomValues(target.subarray(start, Math.min(length, start + 65536)));
      } else {
        for (let index = 0; index < length; index++)
          target[index] = Math.floor(Math.random() * 256);
      }
      return ERRNO.SUCCESS;
    },

    sched_yield() {
      return ERRNO.SUCCESS;
    },

    proc_exit(status) {
      throw new ProgramExit(status);
    },
  };

  const context = { memory, view, base: { ...wasi } };
  for (const [name, body] of Object.entries(options.imports ?? {}))
    wasi[name] = body.bind(context);
  // Anything else the module asks for is there, and says it isn't done.
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.module === 'wasi_snapshot_preview1' && entry.kind === 'function' && !(entry.name in wasi))
      wasi[entry.name] = () => ERRNO.NOSYS;
  }

  instance = await WebAssembly.instantiate(module, { ...options.modules, wasi_snapshot_preview1: wasi });
  try {
    instance.exports._start();
  } catch (thrown) {
    if (thrown instanceof ProgramExit)
      return thrown.status;
    throw thrown;
  }
  return 0;
}
