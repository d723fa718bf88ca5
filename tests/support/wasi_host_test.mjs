// The WASI host's own rules (wasm/wasi_host.mjs), on the program's module
// and on the WASI unit tests' module:
// - a sink that returns nothing, or any value but a string, has taken every
//   byte; one that names an error gives the program that error, an unknown
//   name (EAGAIN among them) EIO; one that waits does so inside its call,
//   and is called once a write, never asked again;
// - an environment reaches the program whole, a variable of 200 bytes too;
// - on a terminal, the program's messages come in writes of at most 4 KiB
//   and a line, as the native build writes them;
// - a descriptor given as closed is EBADF from the start.
//
//   node wasi_host_test.mjs TUPLEGEN.wasm UNIT_TESTS.wasm
import fs from 'node:fs';

import { runWasi } from '../../wasm/wasi_host.mjs';

const [programPath, unitTestsPath] = process.argv.slice(2);
const program = await WebAssembly.compile(fs.readFileSync(programPath));
const decoder = new TextDecoder();

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
}

// Runs the program; what it wrote, its status, and each write's size.
async function run(args, options = {}) {
  const out = [];
  const err = [];
  const sizes = { 1: [], 2: [] };
  const status = await runWasi(program, {
    args: ['tuplegen', ...args],
    stdout(bytes) {
      sizes[1].push(bytes.length);
      out.push(bytes.slice());
      return options.stdout?.(bytes);
    },
    stderr(bytes) {
      sizes[2].push(bytes.length);
      err.push(bytes.slice());
    },
    ...options.host,
  });
  const joined = (parts) => Buffer.concat(parts.map((part) => Buffer.from(part)));
  return { status, out: joined(out), err: decoder.decode(joined(err)), sizes };
}

// 3 15: a header, then 16^3 tuples of 3 one-byte samples.
const whole = (await run(['-quiet', '3', '15'])).out;
const headerBytes = whole.indexOf('ENDHDR\n') + 7;
check(headerBytes > 7 && whole.length === headerBytes + 4096 * 3, `3 15 wrote ${whole.length} bytes`);

// What a sink returns, and what the program makes of it.
const sinks = [
  { what: 'nothing', returns: () => undefined, status: 0 },
  { what: 'a number, as push gives', returns: () => 7, status: 0 },
  { what: '0', returns: () => 0, status: 0 },
  { what: 'an object', returns: () => ({}), status: 0 },
  { what: "'EPIPE'", returns: () => 'EPIPE', status: 1, says: 'Broken pipe' },
  { what: "'ENOSPC'", returns: () => 'ENOSPC', status: 1, says: 'No space left on device' },
  { what: "'EIO'", returns: () => 'EIO', status: 1, says: 'I/O error' },
  { what: "an unknown name", returns: () => 'EWHATEVER', status: 1, says: 'I/O error' },
  { what: "'EAGAIN'", returns: () => 'EAGAIN', status: 1, says: 'I/O error' },
];
for (const sink of sinks) {
  const got = await run(['-quiet', '3', '15'], { stdout: sink.returns });
  const label = `a sink that returns ${sink.what}`;
  check(got.status === sink.status, `${label}: status ${got.status}, not ${sink.status}`);
  if (sink.status === 0) {
    check(got.out.equals(whole), `${label}: the output differs`);
  } else {
    check(got.err === `tuplegen: Error writing to standard output: ${sink.says}\n`, `${label}: said ${got.err}`);
    check(got.sizes[1].length <= 2, `${label}: called ${got.sizes[1].length} times`);
  }
}

// A sink that waits 300 ms inside its first call: asked once a write.
{
  const pause = new Int32Array(new SharedArrayBuffer(4));
  let first = true;
  const waiting = await run(['-quiet', '3', '15'], {
    stdout() {
      if (first) Atomics.wait(pause, 0, 0, 300);
      first = false;
    },
  });
  const plain = await run(['-quiet', '3', '15']);
  check(waiting.status === 0 && waiting.out.equals(whole), 'a sink that waits: the output differs');
  check(waiting.sizes[1].length === plain.sizes[1].length,
        `a sink that waits was called ${waiting.sizes[1].length} times, one that doesn't ${plain.sizes[1].length}`);
}

// Closed from the start: standard output, then standard error.
{
  const noOutput = await run(['-quiet', '1', '1'], { host: { closed: [1] } });
  check(noOutput.status === 1 && noOutput.out.length === 0 &&
        noOutput.err === 'tuplegen: Error writing to standard output: Bad file descriptor\n',
        `standard output closed: status ${noOutput.status}, said ${noOutput.err}`);
  const noErrors = await run(['2', '1'], { host: { closed: [2] } });
  check(noErrors.status === 1 && noErrors.err === '' && noErrors.out.length === 52,
        `standard error closed: status ${noErrors.status}, ${noErrors.out.length} bytes out`);
}

// On a terminal: writes of at most 4 KiB and the line that passes it.
{
  const got = await run(['12', '2'], { host: { isTerminal: { 1: true, 2: true } } });
  const longest = got.err.split('\n').reduce((most, line) => Math.max(most, line.length + 1), 0);
  const largest = got.sizes[2].reduce((most, size) => Math.max(most, size), 0);
  check(got.status === 0, `12 2 on a terminal: status ${got.status}`);
  check(got.err.split('\n').length - 1 === 265720, `12 2 on a terminal: ${got.err.split('\n').length - 1} lines`);
  check(largest <= 4096 + longest, `12 2 on a terminal: a write of ${largest} bytes (lines of ${longest} at most)`);
}

// The environment, through the unit tests' module, whose GoogleTest reads
// GTEST_FILTER: a variable of 200 bytes, "NAME=value", whose filter names
// one test.
{
  const unitTests = await WebAssembly.compile(fs.readFileSync(unitTestsPath));
  const name = 'Platform.TheProgramNameIsThePathsLastPartWithoutTheExecutableSuffix';
  // The test's name last, where a string run into the next would spoil it.
  const filter = `GTEST_FILTER=${'N'.repeat(200 - 'GTEST_FILTER=:'.length - name.length)}:${name}`;
  check(new TextEncoder().encode(filter).length === 200, 'the filter is not 200 bytes');
  const out = [];
  const status = await runWasi(unitTests, {
    args: ['unit_tests', '--gtest_list_tests'],
    env: ['GTEST_COLOR=no', filter, 'LAST=1'],
    stdout(bytes) {
      out.push(decoder.decode(bytes));
    },
    modules: { tuplegen_test: { fd_dup: () => -1 } },
  });
  const listed = out.join('');
  check(status === 0 && listed.endsWith('\nPlatform.\n  TheProgramNameIsThePathsLastPartWithoutTheExecutableSuffix\n'),
        `a 200-byte environment variable: status ${status}, listed ${JSON.stringify(listed)}`);
}

console.log(`wasi host: ${failures} failure${failures === 1 ? '' : 's'}`);
process.exit(failures === 0 ? 0 : 1);
