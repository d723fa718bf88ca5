// What the browser test and the benchmark share: starting the system's
// Chromium through puppeteer-core, serving the page on 127.0.0.1, filling
// the form, and taking the downloads.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// Chromium from TUPLEGEN_CHROMIUM, else the first of the usual names on
// PATH; null where there is none.
export function findChromium() {
  if (process.env.TUPLEGEN_CHROMIUM) return process.env.TUPLEGEN_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

export async function launch(executablePath) {
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
  ];
  // Chromium's sandbox won't start as root; users of the test aren't root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tuplegen-chromium-'));
  const browser = await puppeteer.launch({ executablePath, headless: true, args, userDataDir,
                                           protocolTimeout: 600000 });
  browser.process()?.once('exit', () => fs.rmSync(userDataDir, { recursive: true, force: true, maxRetries: 5 }));
  return browser;
}

// Serves the one file on 127.0.0.1 at a free port; resolves to { url, close }.
export function serve(file) {
  const body = fs.readFileSync(file);
  const server = http.createServer((request, response) => {
    if (request.url !== `/${path.basename(file)}`) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/${path.basename(file)}`, close: () => server.close() });
    });
  });
}

// Blink drops, without a word, a page's downloads past 10 within one
// second (its burst limit): clicks on download links are spaced at least
// this far apart. A download that still doesn't begin fails the click
// after BEGIN_MS, rather than waiting without end.
const DOWNLOAD_SPACING_MS = 120;
const BEGIN_MS = 60000;

// Downloads land in a folder of their own, each named by its id.
export async function takeDownloads(browser) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tuplegen-downloads-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior',
                     { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
  const waiting = new Map();
  let begun = null;
  session.on('Browser.downloadWillBegin', () => begun?.());
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed' || event.state === 'canceled') {
      const done = waiting.get('next');
      waiting.delete('next');
      done?.(event.state === 'completed' ? path.join(folder, event.guid) : null);
    }
  });
  let lastClick = 0;
  return {
    folder,
    // Clicks the link and resolves to the downloaded file's path.
    async click(page, selector) {
      const pause = lastClick + DOWNLOAD_SPACING_MS - Date.now();
      if (pause > 0) await new Promise((resolve) => setTimeout(resolve, pause));
      const arrived = new Promise((resolve) => waiting.set('next', resolve));
      let watchdog;
      const started = new Promise((resolve, reject) => {
        begun = resolve;
        watchdog = setTimeout(() => reject(new Error(`the download behind ${selector} never began`)), BEGIN_MS);
      });
      lastClick = Date.now();
      await page.click(selector);
      try {
        await started;
      } finally {
        clearTimeout(watchdog);
        begun = null;
      }
      const file = await arrived;
      if (file === null) throw new Error(`the download behind ${selector} was cancelled`);
      return file;
    },
    close() {
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The command line a case stands for, as tuplegen takes it.
export function commandArgs({ depth, maxval, tupletype = '', quiet = false }) {
  const args = [];
  if (quiet) args.push('-quiet');
  if (tupletype !== '') args.push('-tupletype', tupletype);
  if (String(depth).startsWith('-') || String(maxval).startsWith('-')) args.push('--');
  args.push(String(depth), String(maxval));
  return args;
}

export function runNative(native, args) {
  const result = spawnSync(native, args, { maxBuffer: 4 * 1024 ** 3 });
  if (result.error) throw result.error;
  return result;
}

// Fills the form, presses Make and waits until the run is over: the
// picture drawn and its PNG made (or said to be impossible), or a failure
// shown. Resolves to the body's data attributes then.
export async function make(page, { depth, maxval, tupletype = '', quiet = false }, timeout = 300000) {
  await page.evaluate(({ depth, maxval, tupletype, quiet }) => {
    document.getElementById('depth').value = depth;
    document.getElementById('maxval').value = maxval;
    document.getElementById('tupletype').value = tupletype;
    document.getElementById('quiet').checked = quiet;
  }, { depth: String(depth), maxval: String(maxval), tupletype, quiet });
  await page.click('#make');
  await page.waitForFunction(
    () => document.body.dataset.state === 'failed' ||
          (document.body.dataset.state === 'done' && document.body.dataset.png !== 'encoding'),
    { timeout, polling: 50 });
  return page.evaluate(() => ({ ...document.body.dataset }));
}
