// Starts an in-process test binary built for WASI under Node, through the
// project's own host (wasm/wasi_host.mjs) with a file system added: the
// host's files under "/", through Node's fs, for the tests' scratch files,
// /dev/full and the saved fuzzing inputs. `node run_wasi_test.mjs TEST.wasm
// ARGUMENTS...`. (Node's own node:wasi crashes once such a binary's memory
// has grown large.)
import fs from 'node:fs';

import { ERRNO } from '../../wasm/wasi_host.mjs';
import { runModuleFile } from '../../wasm/node_host.mjs';

const FILETYPE_DIRECTORY = 3;
const FILETYPE_REGULAR_FILE = 4;
const OFLAGS_CREAT = 1;
const OFLAGS_EXCL = 4;
const OFLAGS_TRUNC = 8;
const FDFLAGS_APPEND = 1;
const RIGHT_FD_READ = 1n << 1n;
const RIGHT_FD_WRITE = 1n << 6n;
const ALL_RIGHTS = (1n << 30n) - 1n;

// What each descriptor of the module is: one of the host's standard
// streams, the root folder, or a file open in Node.
const table = new Map([
  [0, { stream: 0 }],
  [1, { stream: 1 }],
  [2, { stream: 2 }],
  [3, { folder: '/' }],
]);
let nextDescriptor = 4;

const errnoOf = (error) =>
  ({ ENOENT: 44, EEXIST: 20, EACCES: 2, EISDIR: 31, ENOSPC: ERRNO.NOSPC, EBADF: ERRNO.BADF, EPIPE: ERRNO.PIPE })[
    error.code
  ] ?? ERRNO.IO;

function text(memory, pointer, length) {
  return new TextDecoder().decode(new Uint8Array(memory.buffer, pointer, length));
}

function eachBuffer(view, memory, iovs, count, act) {
  let total = 0;
  for (let index = 0; index < count; index++) {
    const pointer = view.getUint32(iovs + 8 * index, true);
    const length = view.getUint32(iovs + 8 * index + 4, true);
    const done = act(new Uint8Array(memory.buffer, pointer, length));
    total += done;
    if (done < length)
      break;
  }
  return total;
}

const imports = {
  fd_prestat_get(fd, pointer) {
    const entry = table.get(fd);
    if (!entry?.folder)
      return ERRNO.BADF;
    this.view().setUint8(pointer, 0);
    this.view().setUint32(pointer + 4, entry.folder.length, true);
    return ERRNO.SUCCESS;
  },
  fd_prestat_dir_name(fd, pointer, length) {
    const entry = table.get(fd);
    if (!entry?.folder)
      return ERRNO.BADF;
    new Uint8Array(this.memory().buffer, pointer, length).set(new TextEncoder().encode(entry.folder));
    return ERRNO.SUCCESS;
  },
  path_open(folder, dirflags, path, pathLength, oflags, rightsBase, rightsInheriting, fdflags, fdPointer) {
    if (!table.get(folder)?.folder)
      return ERRNO.BADF;
    const name = '/' + text(this.memory(), path, pathLength);
    const reads = (rightsBase & RIGHT_FD_READ) !== 0n;
    const writes = (rightsBase & RIGHT_FD_WRITE) !== 0n;
    let flags = reads && writes ? fs.constants.O_RDWR : writes ? fs.constants.O_WRONLY : fs.constants.O_RDONLY;
    if (oflags & OFLAGS_CREAT)
      flags |= fs.constants.O_CREAT;
    if (oflags & OFLAGS_EXCL)
      flags |= fs.constants.O_EXCL;
    if (oflags & OFLAGS_TRUNC)
      flags |= fs.constants.O_TRUNC;
    try {
      const nodeFd = fs.openSync(name, flags, 0o600);
      const fd = nextDescriptor++;
      table.set(fd, { nodeFd, holders: 1, position: 0, append: (fdflags & FDFLAGS_APPEND) !== 0 });
      this.view().setUint32(fdPointer, fd, true);
      return ERRNO.SUCCESS;
    } catch (error) {
      return errnoOf(error);
    }
  },
  path_unlink_file(folder, path, pathLength) {
    try {
      fs.unlinkSync('/' + text(this.memory(), path, pathLength));
      return ERRNO.SUCCESS;
    } catch (error) {
      return errnoOf(error);
    }
  },
  fd_write(fd, iovs, count, writtenPointer) {
    const entry = table.get(fd);
    if (entry?.stream !== undefined)
      return this.base.fd_write(entry.stream, iovs, count, writtenPointer);
    if (!entry?.nodeFd && entry?.nodeFd !== 0)
      return ERRNO.BADF;
    try {
      const position = entry.append ? null : entry.position;
      const written = eachBuffer(this.view(), this.memory(), iovs, count, (bytes) =>
        fs.writeSync(entry.nodeFd, bytes, 0, bytes.length, position === null ? null : entry.position));
      if (!entry.append)
        entry.position += written;
      this.view().setUint32(writtenPointer, written, true);
      return ERRNO.SUCCESS;
    } catch (error) {
      return errnoOf(error);
    }
  },
  fd_read(fd, iovs, count, readPointer) {
    const entry = table.get(fd);
    if (entry?.stream !== undefined)
      return this.base.fd_read(entry.stream, iovs, count, readPointer);
    if (entry?.nodeFd === undefined)
      return ERRNO.BADF;
    try {
      const got = eachBuffer(this.view(), this.memory(), iovs, count, (bytes) => {
        const read = fs.readSync(entry.nodeFd, bytes, 0, bytes.length, entry.position);
        entry.position += read;
        return read;
      });
      this.view().setUint32(readPointer, got, true);
      return ERRNO.SUCCESS;
    } catch (error) {
      return errnoOf(error);
    }
  },
  fd_pread(fd, iovs, count, offset, readPointer) {
    const entry = table.get(fd);
    if (entry?.nodeFd === undefined)
      return ERRNO.BADF;
    try {
      let position = Number(offset);
      const got = eachBuffer(this.view(), this.memory(), iovs, count, (bytes) => {
        const read = fs.readSync(entry.nodeFd, bytes, 0, bytes.length, position);
        position += read;
        return read;
      });
      this.view().setUint32(readPointer, got, true);
      return ERRNO.SUCCESS;
    } catch (error) {
      return errnoOf(error);
    }
  },
  fd_filestat_set_size(fd, size) {
    const entry = table.get(fd);
    if (entry?.nodeFd === undefined)
      return ERRNO.BADF;
    fs.ftruncateSync(entry.nodeFd, Number(size));
    return ERRNO.SUCCESS;
  },
  fd_seek(fd, offset, whence, positionPointer) {
    const entry = table.get(fd);
    if (entry?.stream !== undefined)
      return this.base.fd_seek(entry.stream, offset, whence, positionPointer);
    if (entry?.nodeFd === undefined)
      return ERRNO.BADF;
    const base = [0, entry.position, fs.fstatSync(entry.nodeFd).size][whence];
    if (base === undefined || base + Number(offset) < 0)
      return ERRNO.INVAL;
    entry.position = base + Number(offset);
    this.view().setBigUint64(positionPointer, BigInt(entry.position), true);
    return ERRNO.SUCCESS;
  },
  fd_tell(fd, positionPointer) {
    return imports.fd_seek.call(this, fd, 0n, 1, positionPointer);
  },
  fd_fdstat_get(fd, pointer) {
    const entry = table.get(fd);
    if (entry?.stream !== undefined)
      return this.base.fd_fdstat_get(entry.stream, pointer);
    if (!entry)
      return ERRNO.BADF;
    const view = this.view();
    view.setUint8(pointer, entry.folder ? FILETYPE_DIRECTORY : FILETYPE_REGULAR_FILE);
    view.setUint16(pointer + 2, entry.append ? FDFLAGS_APPEND : 0, true);
    view.setBigUint64(pointer + 8, ALL_RIGHTS, true);
    view.setBigUint64(pointer + 16, ALL_RIGHTS, true);
    return ERRNO.SUCCESS;
  },
  fd_filestat_get(fd, pointer) {
    const entry = table.get(fd);
    if (entry?.nodeFd === undefined)
      return ERRNO.BADF;
    const status = fs.fstatSync(entry.nodeFd);
    const view = this.view();
    for (let offset = 0; offset < 64; offset += 8)
      view.setBigUint64(pointer + offset, 0n, true);
    view.setUint8(pointer + 16, FILETYPE_REGULAR_FILE);
    view.setBigUint64(pointer + 24, 1n, true);
    view.setBigUint64(pointer + 32, BigInt(status.size), true);
    return ERRNO.SUCCESS;
  },
  fd_close(fd) {
    const entry = table.get(fd);
    if (!entry)
      return ERRNO.BADF;
    table.delete(fd);
    if (entry.nodeFd !== undefined && --entry.holders === 0)
      fs.closeSync(entry.nodeFd);
    else if (entry.stream !== undefined)
      return this.base.fd_close(entry.stream);
    return ERRNO.SUCCESS;
  },
  // Like dup2 and close: `to` need not be open (the tests' capture of a
  // standard stream moves it away, then a file into its place).
  fd_renumber(from, to) {
    const entry = table.get(from);
    if (!entry)
      return ERRNO.BADF;
    const replaced = table.get(to);
    if (replaced?.nodeFd !== undefined && replaced !== entry && --replaced.holders === 0)
      fs.closeSync(replaced.nodeFd);
    table.set(to, entry);
    table.delete(from);
    return ERRNO.SUCCESS;
  },
};

// dup, which WASI lacks, for the tests (tests/support/wasi_dup.h): a new
// number for the same open file, its offset shared. A standard stream's
// copy is that stream.
function dup(fd) {
  const entry = table.get(fd);
  if (!entry)
    return -1;
  if (entry.nodeFd !== undefined)
    entry.holders++;
  const copy = nextDescriptor++;
  table.set(copy, entry);
  return copy;
}

const [modulePath, ...args] = process.argv.slice(2);
const env = Object.entries(process.env)
  .filter(([name]) => name.startsWith('GTEST_'))
  .map(([name, value]) => `${name}=${value}`);
await runModuleFile(modulePath, [modulePath, ...args], { env, imports, modules: { tuplegen_test: { fd_dup: dup } } });
