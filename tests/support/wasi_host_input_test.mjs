// The WASI host's standard input (wasm/wasi_host.mjs's stdin source), on
// tuplefold's module: input given in pieces of any size reads as the whole;
// a source that names an error gives the program that error; without a
// source, descriptor 0 reads as empty; a descriptor 0 given as closed is
// EBADF.
//
//   node wasi_host_input_test.mjs TUPLEFOLD.wasm
import fs from 'node:fs';

import { runWasi } from '../../wasm/wasi_host.mjs';

const [modulePath] = process.argv.slice(2);
const module = await WebAssembly.compile(fs.readFileSync(modulePath));
const encoder = new TextEncoder();
const decoder = new TextDecoder();

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
}

// Runs tuplefold with `stdin` (a source, or none); its status and output.
async function run(args, stdin, options = {}) {
  const out = [];
  const err = [];
  const status = await runWasi(module, {
    args: ['tuplefold', ...args],
    stdin,
    stdout: (bytes) => out.push(...bytes),
    stderr: (bytes) => err.push(...bytes),
    ...options,
  });
  return { status, out: Uint8Array.from(out), err: decoder.decode(Uint8Array.from(err)) };
}

// A source that gives `bytes` in pieces of at most `piece` bytes, then
// `after` (0: the end; a string: that error).
function source(bytes, piece, after = 0) {
  let at = 0;
  return (into) => {
    if (at === bytes.length) return after;
    const length = Math.min(piece, into.length, bytes.length - at);
    into.set(bytes.subarray(at, at + length));
    at += length;
    return length;
  };
}

// A row of 16 grey tuples, byte values that a text stream would change
// among them, folded into 4 x 4.
const raster = Uint8Array.from([13, 10, 26, 0, 255, 10, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
const image = Uint8Array.from([...encoder.encode('P7\nWIDTH 16\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n'), ...raster]);
const folded = Uint8Array.from([...encoder.encode('P7\nWIDTH 4\nHEIGHT 4\nDEPTH 1\nMAXVAL 255\nENDHDR\n'), ...raster]);
const same = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);

for (const piece of [1, 3, 7, 4096]) {
  const result = await run([], source(image, piece));
  check(result.status === 0 && result.err === '' && same(result.out, folded),
        `pieces of ${piece}: status ${result.status}, ${result.out.length} bytes, '${result.err}'`);
}
const failing = await run([], source(image.subarray(0, 50), 50, 'EIO'));
check(failing.status === 1 && failing.err === 'tuplefold: Error reading standard input: I/O error\n',
      `a source's EIO: status ${failing.status}, '${failing.err}'`);
const none = await run([], undefined);
check(none.status === 1 && none.err === 'tuplefold: The input is empty: there is no image to read\n',
      `no source: status ${none.status}, '${none.err}'`);
const closed = await run([], source(image, 4096), { closed: [0] });
check(closed.status === 1 && closed.err === 'tuplefold: Error reading standard input: Bad file descriptor\n',
      `a closed descriptor 0: status ${closed.status}, '${closed.err}'`);

console.log(`standard input through the WASI host: ${failures} failure${failures === 1 ? '' : 's'}`);
process.exit(failures === 0 ? 0 : 1);
