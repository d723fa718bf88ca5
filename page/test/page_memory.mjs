// The browser's memory around two runs of the page at `3 511`, the largest
// shape docs/page.md names: the proportional set size (PSS, so that pages
// shared between Chromium's processes count once) of every process of the
// browser, sampled every 200 ms while a run lasts (its peak), and 3 s and
// 15 s after it ends.
//
//   node page/test/page_memory.mjs PAGE.html
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium, launch, make } from './browser.mjs';

// The process and all its descendants.
function tree(root) {
  const all = fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n));
  const parent = new Map();
  for (const pid of all) { try { const st = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); parent.set(pid, st.slice(st.lastIndexOf(')') + 2).split(' ')[1]); } catch {} }
  const out = new Set([String(root)]);
  let grew = true;
  while (grew) { grew = false; for (const [pid, pp] of parent) if (out.has(pp) && !out.has(pid)) { out.add(pid); grew = true; } }
  return [...out];
}
// Their PSS in GB.
function pss(root) {
  let kb = 0;
  for (const pid of tree(root)) { try { const m = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')); if (m) kb += Number(m[1]); } catch {} }
  return kb / 1024 / 1024;
}
const [file] = process.argv.slice(2);
const browser = await launch(findChromium());
const pid = browser.process().pid;
const page = await browser.newPage();
await page.goto(pathToFileURL(path.resolve(file)).href);
for (const round of [1, 2]) {
  let peak = 0;
  const timer = setInterval(() => { peak = Math.max(peak, pss(pid)); }, 200);
  await make(page, { depth: 3, maxval: 511, tupletype: 'RGB', quiet: true }, 600000);
  clearInterval(timer);
  await new Promise((r) => setTimeout(r, 3000));
  const soon = pss(pid);
  await new Promise((r) => setTimeout(r, 12000));
  console.log(`run ${round}: ${soon.toFixed(2)} GB 3 s after, ${pss(pid).toFixed(2)} GB 15 s after, ` +
              `peak ${peak.toFixed(2)} GB`);
}
await browser.close();
