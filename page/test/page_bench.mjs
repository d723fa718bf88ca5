// The palette page's speed and pauses, in Chromium, side by side with the
// module under Node: in each round the page's runs and Node's runs of
// 3 255 and 3 511 (with -quiet) go in a new order, each after memory has
// been touched. The program's time is the host's run (instantiating and
// running, every write copied out) in the page's worker and in Node alike;
// the page's whole time runs from the click to the PNG made. The longest
// pause is the longest gap between ticks of a 10 ms timer on the page's
// thread, while the program of 3 255 runs and after it (drawing, the PNG,
// and a second more); its target is 100 ms. Before the rounds, the PAM
// that the page downloads for each shape is checked against the native
// build's. Prints a Markdown table and exits 1 where the target fails.
//
//   node page/test/page_bench.mjs PAGE.html MODULE.wasm HOST.mjs NATIVE-TUPLEGEN [TOUCH-PROGRAM]
//
// BENCH_ROUNDS sets the rounds (7).

import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const PAUSE_TARGET = 100;
const SHAPES = [[3, 255], [3, 511]];

// One run of the module under Node, in a process of its own as the page
// gives each run a worker of its own: prints the host's time in ms.
if (process.argv[2] === '--node-run') {
  const [modulePath, hostPath, ...args] = process.argv.slice(3);
  const { runWasi } = await import(pathToFileURL(hostPath).href);
  const module = await WebAssembly.compile(fs.readFileSync(modulePath));
  const chunks = [];
  const start = performance.now();
  const status = await runWasi(module, {
    args: ['tuplegen', ...args],
    stdout(bytes) {
      chunks.push(bytes.slice());
      return 0;
    },
  });
  const ms = performance.now() - start;
  if (status !== 0) process.exit(status);
  console.log(JSON.stringify({ ms, bytes: chunks.reduce((sum, chunk) => sum + chunk.length, 0) }));
  process.exit(0);
}

const [pagePath, modulePath, hostPath, native, touch] = process.argv.slice(2);
if (!pagePath || !modulePath || !hostPath || !native) {
  console.error('usage: page_bench.mjs PAGE.html MODULE.wasm HOST.mjs NATIVE-TUPLEGEN [TOUCH-PROGRAM]');
  process.exit(2);
}
const rounds = Number(process.env.BENCH_ROUNDS || 7);
const { findChromium, launch, make, runNative, takeDownloads } = await import('./browser.mjs');
const chromium = findChromium();
if (chromium === null) {
  console.error('page_bench: no Chromium on PATH (apt-get install -y --no-install-recommends chromium, or set TUPLEGEN_CHROMIUM)');
  process.exit(1);
}

// Memory that the host took back while idle is slow to touch again: touch
// more than a run needs first (the module's row of 4-byte samples, the
// copies of what it writes, the Blob).
function touchMemory(depth, maxval) {
  if (!touch) return;
  const tuples = (maxval + 1) ** depth;
  const bytes = tuples * depth * (4 + 2 * (maxval > 255 ? 2 : 1)) + 64 * 2 ** 20;
  spawnSync(touch, [String(bytes)], { stdio: 'ignore' });
}

function nodeRun(depth, maxval) {
  const self = fileURLToPath(import.meta.url);
  const result = spawnSync(process.execPath, [self, '--node-run', modulePath, hostPath, '-quiet', String(depth), String(maxval)],
                           { encoding: 'utf8', maxBuffer: 1 << 20 });
  if (result.status !== 0) throw new Error(`the module under Node failed: ${result.stderr}`);
  return JSON.parse(result.stdout).ms;
}

const browser = await launch(chromium);
const page = await browser.newPage();
await page.setViewport({ width: 1000, height: 1000 });
await page.goto(pathToFileURL(path.resolve(pagePath)).href);

// A page run: the program's time, the whole time, and the longest gaps
// between timer ticks while the program ran and after it.
async function pageRun(depth, maxval) {
  await page.evaluate(() => {
    const ticks = { last: performance.now(), during: 0, after: 0, exited: false };
    window.benchTicks = ticks;
    const observer = new MutationObserver(() => {
      if (document.body.dataset.runMs !== undefined) ticks.exited = true;
    });
    observer.observe(document.body, { attributes: true });
    ticks.timer = setInterval(() => {
      const now = performance.now();
      const gap = now - ticks.last;
      ticks.last = now;
      if (ticks.exited) ticks.after = Math.max(ticks.after, gap);
      else ticks.during = Math.max(ticks.during, gap);
    }, 10);
  });
  const started = Date.now();
  const state = await make(page, { depth, maxval, tupletype: 'RGB', quiet: true });
  const whole = Date.now() - started;
  if (state.state !== 'done') throw new Error(`the page failed at ${depth} ${maxval}: ${JSON.stringify(state)}`);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const ticks = await page.evaluate(() => {
    clearInterval(window.benchTicks.timer);
    return window.benchTicks;
  });
  return { program: Number(state.runMs), whole, draw: Number(state.drawMs), png: Number(state.pngMs),
           during: ticks.during, after: ticks.after };
}

// The page's PAM against the native build's, by SHA-256, for each shape.
const downloads = await takeDownloads(browser);
for (const [depth, maxval] of SHAPES) {
  const state = await make(page, { depth, maxval, tupletype: 'RGB', quiet: true });
  if (state.state !== 'done') throw new Error(`the page failed at ${depth} ${maxval}`);
  const file = await downloads.click(page, '#downloads a[download$=".pam"]');
  const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
  const ours = digest(fs.readFileSync(file));
  fs.rmSync(file);
  if (ours !== digest(runNative(native, ['-quiet', '-tupletype', 'RGB', String(depth), String(maxval)]).stdout)) {
    console.error(`page_bench: the page's PAM for ${depth} ${maxval} differs from the native build's`);
    process.exit(1);
  }
}
downloads.close();

const figures = {};
for (const [depth, maxval] of SHAPES) figures[`${depth} ${maxval}`] = { page: [], node: [], ratio: [] };
for (let round = 0; round < rounds; round += 1) {
  const runs = SHAPES.flatMap((shape) => [['page', ...shape], ['node', ...shape]]);
  for (let i = runs.length - 1; i > 0; i -= 1) {
    const j = Math.floor(Math.random() * (i + 1));
    [runs[i], runs[j]] = [runs[j], runs[i]];
  }
  const done = {};
  for (const [where, depth, maxval] of runs) {
    touchMemory(depth, maxval);
    const key = `${depth} ${maxval}`;
    done[`${where} ${key}`] = where === 'page' ? await pageRun(depth, maxval) : nodeRun(depth, maxval);
  }
  for (const key of Object.keys(figures)) {
    const pageFigures = done[`page ${key}`];
    const nodeMs = done[`node ${key}`];
    figures[key].page.push(pageFigures);
    figures[key].node.push(nodeMs);
    figures[key].ratio.push(pageFigures.program / nodeMs);
  }
  process.stderr.write(`round ${round + 1} of ${rounds}\n`);
}
await browser.close();

const sorted = (values) => [...values].sort((a, b) => a - b);
const quantile = (values, q) => {
  const s = sorted(values);
  const at = (s.length - 1) * q;
  const low = Math.floor(at);
  return s[low] + (s[Math.min(low + 1, s.length - 1)] - s[low]) * (at - low);
};
const median = (values) => quantile(values, 0.5);
const ms = (value) => `${value < 100 ? value.toFixed(1) : Math.round(value)} ms`;

console.log(`The page in ${spawnSync(chromium, ['--version'], { encoding: 'utf8' }).stdout.trim()}, ` +
            `the module under Node ${process.version}, -quiet, ${rounds} rounds (medians; quartiles in brackets):`);
console.log();
console.log('| shape | program, page | program, Node | page / Node | drawn | PNG made | click to PNG |');
console.log('|---|---|---|---|---|---|---|');
for (const [key, f] of Object.entries(figures)) {
  const page = (name) => f.page.map((run) => run[name]);
  console.log(`| ${key} | ${ms(median(page('program')))} | ${ms(median(f.node))} | ` +
              `${median(f.ratio).toFixed(2)} (${quantile(f.ratio, 0.25).toFixed(2)}–${quantile(f.ratio, 0.75).toFixed(2)}) | ` +
              `${ms(median(page('draw')))} | ${ms(median(page('png')))} | ${ms(median(page('whole')))} |`);
}
console.log();
const during = figures['3 255'].page.map((run) => run.during);
const after = figures['3 255'].page.map((run) => run.after);
const worst = Math.max(...during, ...after);
console.log(`Longest pause on the page's thread at 3 255 (gap between 10 ms timer ticks): ` +
            `while the program runs ${ms(median(during))} (most ${ms(Math.max(...during))}), ` +
            `after it ${ms(median(after))} (most ${ms(Math.max(...after))}); ` +
            `target at most ${PAUSE_TARGET} ms in every round: ${worst <= PAUSE_TARGET ? 'yes' : 'no'}`);
process.exit(worst <= PAUSE_TARGET ? 0 : 1);
