// The palette page in Chromium, opened from disk and from a server on
// 127.0.0.1: for a table of shapes, the PAM it downloads has the native
// build's SHA-256, and the PNG it downloads passes pngcheck and, decoded
// here with Node's zlib, has the shape the fold rule gives and at every
// pixel the tuple that counting gives, scaled, alpha included (one of them
// in several IDAT chunks, of rows past 1 MiB); the picture is drawn at the
// size its room gives, and some show on screen, over white, each tuple or
// each block's mean with its alpha; the messages shown are whole lines of
// the native build's; bad input shows the program's message and status in
// the page, and so does a worker that throws. For depth 3 the page offers
// the look-up tables that tuplefold makes of the row where they apply (the
// Hald CLUT, the strip, the tiles, the .cube), and those it makes have the
// native tuplefold's bytes (the native tuplefold is the one beside the
// native tuplegen): the PAM and the .cube by SHA-256; the PNG of each image
// passes pngcheck and holds, sample for sample, the native PAM's samples
// scaled to its bits (8 for the strip and the tiles, for the Hald 8 where
// N - 1 divides 255 and 16 elsewhere), which in 8 bits are round(k × 255 /
// (N - 1)). Saves a screenshot of the page.
//
//   node page/test/browser_test.mjs PAGE.html NATIVE-TUPLEGEN SCREENSHOT.png
//
// Exits 77 (a skip) where there is no Chromium or no puppeteer-core.

import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [pagePath, native, screenshot] = process.argv.slice(2);
if (!pagePath || !native || !screenshot) {
  console.error('usage: browser_test.mjs PAGE.html NATIVE-TUPLEGEN SCREENSHOT.png');
  process.exit(2);
}

let browserModule;
try {
  browserModule = await import('./browser.mjs');
} catch (error) {
  console.log(`skipped: puppeteer-core is not installed (npm ci in page/): ${error.message}`);
  process.exit(77);
}
const { commandArgs, findChromium, launch, make, runNative, serve, takeDownloads } = browserModule;
const nativeFold = path.join(path.dirname(native), 'tuplefold');
const chromium = findChromium();
if (chromium === null) {
  console.log('skipped: no Chromium on PATH (apt-get install -y --no-install-recommends chromium, or set TUPLEGEN_CHROMIUM)');
  process.exit(77);
}

if (spawnSync('pngcheck', ['-h']).error) {
  console.log('skipped: no pngcheck on PATH (apt-get install -y --no-install-recommends pngcheck)');
  process.exit(77);
}

// Shapes, each with the picture the fold's rule gives it: s × s where the
// width is a square, 2s × s where it is twice one, else the exact shape
// nearest a square. `screen` checks what is drawn, over white.
const shapes = [
  { tupletype: 'RGB', depth: 3, maxval: 255, picture: [4096, 4096], png: { bits: 8, colour: 2 }, everyColourOnce: true },
  { tupletype: 'GRAYSCALE', depth: 1, maxval: 65535, quiet: true, picture: [256, 256], png: { bits: 16, colour: 0 } },
  // The first tuple, alpha 0, transparent.
  { tupletype: 'GRAYSCALE_ALPHA', depth: 2, maxval: 15, picture: [16, 16], png: { bits: 8, colour: 4 }, screen: true },
  { tupletype: 'RGB_ALPHA', depth: 4, maxval: 3, picture: [16, 16], png: { bits: 8, colour: 6 } },
  // The strip of 3 entries: tuplefold writes it in 16 bits (2 doesn't
  // divide 255), the page's PNG in 8, entry 1 at 127.5 rounded up.
  { depth: 3, maxval: 2, picture: [9, 3], png: { bits: 8, colour: 2 }, screen: true, tables: ['cube', 'strip'] },
  { depth: 3, maxval: 3, picture: [8, 8], png: { bits: 8, colour: 2 }, tables: ['hald', 'strip', 'tiles', 'cube'] },
  // Level 3: the Hald's PNG in 16 bits, the tiles' and the strip's in 8.
  { depth: 3, maxval: 8, quiet: true, picture: [27, 27], png: { bits: 8, colour: 2 }, tables: ['hald', 'strip', 'tiles'] },
  { tupletype: 'RGB', depth: 3, maxval: 15, quiet: true, picture: [64, 64], png: { bits: 8, colour: 2 },
    tables: ['hald', 'strip', 'tiles', 'cube'] },
  // The 512 × 512 square of 8 × 8 tiles, and a 16-bit Hald of level 8.
  { depth: 3, maxval: 63, quiet: true, picture: [512, 512], png: { bits: 8, colour: 2 }, tables: ['hald', 'tiles'] },
  // At 1/4 in a 720-pixel room (1/3 would not divide the sides).
  { tupletype: 'RGB', depth: 3, maxval: 127, quiet: true, picture: [2048, 1024], png: { bits: 8, colour: 2 },
    tables: ['strip'] },
  { tupletype: 'GRAYSCALE_ALPHA', depth: 2, maxval: 300, picture: [301, 301], png: { bits: 16, colour: 4 } },
  { depth: 1, maxval: 4, picture: [5, 1], png: { bits: 8, colour: 0 }, screen: true },
  // 72^3 = 2 × 432^2, though 648 × 576 is nearer a square.
  { tupletype: 'RGB', depth: 3, maxval: 71, quiet: true, picture: [864, 432], png: { bits: 8, colour: 2 } },
  { tupletype: 'RGB', depth: 3, maxval: 256, quiet: true, picture: [257 * 257, 257], png: { bits: 16, colour: 2 } },
  // 289 = 17^2 entries a side: no Hald (its levels end at 16), nor tiles.
  { tupletype: 'RGB', depth: 3, maxval: 288, quiet: true, picture: [4913, 4913], png: { bits: 16, colour: 2 } },
  { depth: 5, maxval: 3, picture: [32, 32], png: null },
  { tupletype: 'a tuple type', depth: 2, maxval: 1, quiet: true, picture: [2, 2], png: { bits: 8, colour: 4 } },
  // 727 is prime: shrunk by 2, the last column and row of blocks one tuple
  // wide, each screen pixel the mean of its block, alpha weighted.
  { tupletype: 'GRAYSCALE_ALPHA', depth: 2, maxval: 726, quiet: true, picture: [727, 727], png: { bits: 16, colour: 4 },
    screen: true },
  // 68,514 bytes of messages: the first and the last of them shown.
  { depth: 2, maxval: 1200, picture: [1201, 1201], png: { bits: 16, colour: 4 }, messages: true },
  // 419^3 tuples: rows of 175,561 pixels, 1 MiB each in 16 bits, in a PNG
  // of several IDAT chunks.
  { tupletype: 'RGB', depth: 3, maxval: 418, quiet: true, picture: [175561, 419], png: { bits: 16, colour: 2 },
    idats: 2 },
];
// A run whose worker throws: in the program's host (no module), and in the
// worker's own handler (no request at all).
const throwers = [
  { what: 'no module for the host', tamper: 'module', says: /Something went wrong in the page/ },
  { what: 'no request', tamper: 'all', says: /The worker stopped/ },
];

// Bad input: the page shows what the native build says, and its status.
const refusals = [
  { depth: 0, maxval: 255 },
  { depth: 3, maxval: 0 },
  { depth: 1, maxval: 65536 },
  { depth: 32, maxval: 1 },
  { depth: 'x', maxval: 3 },
  { depth: -3, maxval: 255 },
  // An argument that looks like an option (-quiet's prefix) is still one.
  { depth: '-q', maxval: 3 },
  { depth: '', maxval: '' },
  { tupletype: 'T'.repeat(256), depth: 1, maxval: 1 },
];
// A row that a 32-bit address space can't hold: the module's refusal.
const tooLarge = { depth: 2, maxval: 65534, quiet: true, says: /too large for this machine's address space/ };

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
  return condition;
}

// The look-up tables of a row, where they apply, N = maxval + 1 entries a
// side, depth 3: a Hald CLUT where N is a square of at most 256, the strip
// where N is at most 256, the tiles where N is a square of at most 256, a
// .cube where N is at most 256. Each offered is checked; those the shape
// names in `tables` are made, downloaded and compared with the native
// tuplefold's of the native row. `bits` is the PNG's (none for the .cube).
const isSquare = (n) => Number.isInteger(Math.sqrt(n));
const TABLES = {
  hald: { option: ['-hald'], applies: (n) => isSquare(n) && n <= 256, bits: (n) => (255 % (n - 1) === 0 ? 8 : 16) },
  strip: { option: ['-strip'], applies: (n) => n <= 256, bits: () => 8 },
  tiles: { option: ['-tiles'], applies: (n) => isSquare(n) && n <= 256, bits: () => 8 },
  cube: { option: ['-cube'], applies: (n) => n <= 256, bits: null },
};
async function checkTables(page, shape, row, label) {
  const n = shape.maxval + 1;
  for (const [kind, table] of Object.entries(TABLES)) {
    const offered = (await page.$(`#downloads button[data-fold="${kind}"]`)) !== null;
    const applies = shape.depth === 3 && table.applies(n);
    if (!check(offered === applies, `${label}: the ${kind} table is ${offered ? '' : 'not '}offered`)) continue;
    if (!(shape.tables ?? []).includes(kind)) continue;
    const what = `${label}: tuplefold ${table.option.join(' ')}`;
    await page.click(`#downloads button[data-fold="${kind}"]`);
    await page.waitForFunction((key) => ['ready', 'failed'].includes(document.body.dataset[key]), { timeout: 120000 },
                               kind);
    if (!check(await page.evaluate((key) => document.body.dataset[key], kind) === 'ready',
               `${what} failed in the page: ` + await page.$eval('#problem', (node) => node.textContent))) continue;
    const expected = spawnSync(nativeFold, table.option, { input: row, maxBuffer: 1024 ** 3 });
    const form = table.bits ? 'pam' : 'cube';
    const made = fs.readFileSync(await downloads.click(page, `#downloads a[data-table="${kind}"][data-form="${form}"]`));
    check(expected.status === 0 && sha256(made) === sha256(expected.stdout),
          `${what}'s download (${made.length} bytes) differs from the native tuplefold's ` +
          `(${expected.stdout.length} bytes, status ${expected.status})`);
    if (!table.bits) continue;
    const pngFile = await downloads.click(page, `#downloads a[data-table="${kind}"][data-form="png"]`);
    checkWithPngcheck(pngFile, `${what}'s PNG`);
    try {
      checkTablePng(decodePng(fs.readFileSync(pngFile)), parsePam(expected.stdout), n, table.bits(n), what);
    } catch (error) {
      check(false, `${what}'s PNG doesn't decode: ${error.message}`);
    }
  }
}

// A PAM's header fields and its samples.
function parsePam(bytes) {
  const end = bytes.indexOf('\nENDHDR\n');
  const fields = Object.fromEntries(bytes.toString('latin1', 3, end).split('\n').map((line) => line.split(' ')));
  const [width, height, depth, maxval] = ['WIDTH', 'HEIGHT', 'DEPTH', 'MAXVAL'].map((key) => Number(fields[key]));
  const raster = bytes.subarray(end + 8);
  const sample = maxval > 255 ? (i) => raster.readUInt16BE(2 * i) : (i) => raster[i];
  return { width, height, depth, maxval, sample };
}

// A table's PNG against the native tuplefold's PAM of it: the same shape,
// RGB of `bits`, and each sample s (of the PAM's maxval M) as round(s ×
// top / M); in 8 bits that is round(k × 255 / (N - 1)) for the entry k
// that s stands for, k = round(s × (N - 1) / M).
function checkTablePng(png, pam, n, bits, label) {
  const { header, lines } = png;
  if (!check(header.width === pam.width && header.height === pam.height,
             `${label}: the PNG is ${header.width} × ${header.height}, the PAM ${pam.width} × ${pam.height}`)) return;
  if (!check(header.bits === bits && header.colour === 2 && header.interlace === 0,
             `${label}: the PNG has bit depth ${header.bits}, colour type ${header.colour}, interlace ` +
             `${header.interlace}; RGB of ${bits} bits expected`)) return;
  const top = bits === 16 ? 65535 : 255;
  const m = pam.maxval;
  let wrong = 0;
  let unlike = 0;
  for (let y = 0; y < header.height; y += 1) {
    const line = lines[y];
    for (let i = 0; i < header.width * 3; i += 1) {
      const s = pam.sample(y * header.width * 3 + i);
      const want = Math.floor((2 * s * top + m) / (2 * m));
      const got = bits === 16 ? (line[2 * i] << 8) | line[2 * i + 1] : line[i];
      if (got !== want && wrong++ < 3)
        console.log(`  ${label}: PNG pixel (${Math.floor(i / 3)}, ${y}) plane ${i % 3} is ${got}, the PAM's ${s} ` +
                    `of ${m} gives ${want}`);
      const k = Math.floor((2 * s * (n - 1) + m) / (2 * m));
      if (bits === 8 && want !== Math.floor((2 * k * 255 + n - 1) / (2 * (n - 1))))
        unlike += 1;
    }
  }
  check(wrong === 0, `${label}: ${wrong} samples of the PNG differ from the native PAM's, scaled to ${bits} bits`);
  check(unlike === 0, `${label}: ${unlike} samples scaled to 8 bits are not round(k × 255 / (N - 1))`);
}

function sha256(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// The PNG's header and its samples, one array a row, decoded here from
// the published format (chunks and their CRCs, zlib, the five filters).
function decodePng(bytes) {
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  if (!bytes.subarray(0, 8).equals(signature)) throw new Error('no PNG signature');
  let at = 8;
  let header = null;
  const data = [];
  let ended = false;
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    const crc = bytes.readUInt32BE(at + 8 + length);
    if (zlib.crc32(bytes.subarray(at + 4, at + 8 + length)) !== crc) throw new Error(`bad CRC in ${type}`);
    if (type === 'IHDR')
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), bits: body[8], colour: body[9],
                 compression: body[10], filter: body[11], interlace: body[12] };
    else if (type === 'IDAT') data.push(body);
    else if (type === 'IEND') ended = true;
    at += 12 + length;
  }
  if (header === null || !ended) throw new Error('no IHDR or no IEND');
  header.idats = data.length;
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[header.colour];
  const bytesPerPixel = (channels * header.bits) / 8;
  const lineBytes = header.width * bytesPerPixel;
  const raw = zlib.inflateSync(Buffer.concat(data));
  if (raw.length !== header.height * (lineBytes + 1)) throw new Error('inflated data of the wrong length');
  const lines = [];
  let previous = new Uint8Array(lineBytes);
  for (let y = 0; y < header.height; y += 1) {
    const filter = raw[y * (lineBytes + 1)];
    const line = new Uint8Array(raw.subarray(y * (lineBytes + 1) + 1, (y + 1) * (lineBytes + 1)));
    for (let i = 0; i < lineBytes; i += 1) {
      const left = i >= bytesPerPixel ? line[i - bytesPerPixel] : 0;
      const up = previous[i];
      const upLeft = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`unknown filter ${filter}`);
      line[i] = (line[i] + predictor) & 0xff;
    }
    lines.push(line);
    previous = line;
  }
  return { header, channels, lines };
}

// Every pixel against counting: pixel n of the picture (row by row) is
// tuple n, plane p of which is floor(n / (maxval+1)^(depth-1-p)) mod
// (maxval+1), scaled as round(v × top / maxval).
function checkPixels(shape, png, label) {
  const { header, channels, lines } = png;
  const [columns, rows] = shape.picture;
  if (!check(header.width === columns && header.height === rows,
             `${label}: PNG is ${header.width} × ${header.height}, the fold gives ${columns} × ${rows}`)) return;
  if (!check(header.bits === shape.png.bits && header.colour === shape.png.colour && header.interlace === 0,
             `${label}: PNG bit depth ${header.bits}, colour type ${header.colour}, interlace ${header.interlace}`)) return;
  const base = shape.maxval + 1;
  const top = header.bits === 16 ? 65535 : 255;
  const seen = shape.everyColourOnce ? new Uint8Array(2 ** 24 / 8) : null;
  let wrong = 0;
  for (let y = 0; y < rows; y += 1) {
    const line = lines[y];
    for (let x = 0; x < columns; x += 1) {
      let rest = y * columns + x;
      for (let p = channels - 1; p >= 0; p -= 1) {
        const value = rest % base;
        rest = Math.floor(rest / base);
        const want = Math.round((value * top) / shape.maxval);
        const i = x * channels + p;
        const got = header.bits === 16 ? (line[2 * i] << 8) | line[2 * i + 1] : line[i];
        if (got !== want && wrong++ < 3)
          console.log(`  ${label}: pixel (${x}, ${y}) plane ${p} is ${got}, counting gives ${want}`);
      }
      if (seen) {
        const colour = (line[3 * x] << 16) | (line[3 * x + 1] << 8) | line[3 * x + 2];
        if (seen[colour >> 3] & (1 << (colour & 7))) wrong += 1;
        seen[colour >> 3] |= 1 << (colour & 7);
      }
    }
  }
  check(wrong === 0, `${label}: ${wrong} samples differ from counting`);
  if (seen) check(seen.every((byte) => byte === 255), `${label}: not every 24-bit colour is there`);
}

// The factor a picture is shrunk by in a room of `side` pixels each way:
// the least whole factor that makes it fit, or, where one within twice
// that divides both sides, that one, so that every block is alike.
function expectedShrink([columns, rows], side) {
  const least = Math.max(1, Math.ceil(columns / side), Math.ceil(rows / side));
  for (let factor = least; factor < 2 * least; factor += 1)
    if (columns % factor === 0 && rows % factor === 0) return factor;
  return least;
}

const ROOM = 720;

// The canvas's size on the page against its room: drawn at the shrink the
// rule gives (and said so in the caption), then enlarged by the whole
// factor that still fits, a thin one at least 16 pixels high.
async function checkSize(page, shape, label) {
  const shrink = expectedShrink(shape.picture, ROOM);
  const width = Math.ceil(shape.picture[0] / shrink);
  const height = Math.ceil(shape.picture[1] / shrink);
  const enlarged = Math.max(1, Math.floor(Math.min(ROOM / width, ROOM / height)));
  const shown = await page.$eval('#picture canvas', (node) => [node.clientWidth, node.clientHeight]);
  const want = [width * enlarged, Math.max(16, height * enlarged)];
  check(shown[0] === want[0] && shown[1] === want[1] && shown[0] <= ROOM,
        `${label}: the picture is shown ${shown.join(' × ')}, its room gives ${want.join(' × ')} (1/${shrink})`);
  const caption = await page.$eval('#caption', (node) => node.textContent);
  check(shrink === 1 ? !/Drawn at 1\//.test(caption) : caption.includes(`Drawn at 1/${shrink} size`),
        `${label}: the caption doesn't say 1/${shrink}: ${caption}`);
  return { shrink, width, height };
}

// The picture on screen over white: each canvas pixel, the tuple or the
// mean of its block of tuples (colour weighted by alpha, alpha the mean),
// scaled to 8 bits (grey for depths 1 and 2), laid over white.
async function checkScreen(page, shape, drawn, label) {
  await page.addStyleTag({ content: '#picture canvas { background: #fff !important; }' });
  const canvas = await page.$('#picture canvas');
  const full = decodePng(Buffer.from(await canvas.screenshot({ type: 'png' })));
  // Without the canvas's 1-pixel border.
  const shotWidth = full.header.width - 2;
  const shotHeight = full.header.height - 2;
  const [columns, rows] = shape.picture;
  const { shrink, width, height } = drawn;
  const base = shape.maxval + 1;
  const scaled = (v) => Math.round((v * 255) / shape.maxval);
  const colourPlanes = shape.depth >= 3 ? [0, 1, 2] : [0, 0, 0];
  const alphaPlane = shape.depth === 2 ? 1 : shape.depth === 4 ? 3 : -1;
  let wrong = 0;
  for (let y = 0; y < height; y += 1) {
    const line = full.lines[1 + Math.floor(((y + 0.5) * shotHeight) / height)];
    for (let x = 0; x < width; x += 1) {
      const sums = [0, 0, 0];
      let alphaSum = 0;
      let count = 0;
      for (let row = y * shrink; row < Math.min(rows, (y + 1) * shrink); row += 1) {
        for (let column = x * shrink; column < Math.min(columns, (x + 1) * shrink); column += 1) {
          const tuple = [];
          for (let p = shape.depth - 1, rest = row * columns + column; p >= 0; p -= 1, rest = Math.floor(rest / base))
            tuple[p] = scaled(rest % base);
          const alpha = alphaPlane < 0 ? 255 : tuple[alphaPlane];
          colourPlanes.forEach((plane, i) => { sums[i] += tuple[plane] * alpha; });
          alphaSum += alpha;
          count += 1;
        }
      }
      const alpha = Math.round(alphaSum / count);
      const want = sums.map((sum) => {
        const colour = alphaSum > 0 ? Math.round(sum / alphaSum) : 0;
        return Math.round((colour * alpha + 255 * (255 - alpha)) / 255);
      });
      const at = (1 + Math.floor(((x + 0.5) * shotWidth) / width)) * full.channels;
      const got = [line[at], line[at + 1], line[at + 2]];
      if (got.some((value, i) => Math.abs(value - want[i]) > 2) && wrong++ < 3)
        console.log(`  ${label}: on screen (${x}, ${y}) shows ${got}, its tuples give ${want} over white`);
    }
  }
  check(wrong === 0, `${label}: ${wrong} pixels on screen differ from their tuples`);
}

// The messages shown: the native build's lines, all of them or the first
// and the last, whole, with the count of lines and of bytes.
async function checkMessages(page, expected, label) {
  const text = expected.stderr.toString('latin1');
  const lines = text.split('\n').length - 1;
  const summary = await page.$eval('#messages-summary', (node) => node.textContent);
  check(summary === `${lines.toLocaleString('en')} lines on standard error`, `${label}: the summary says ${summary}`);
  const shown = await page.$eval('#messages-text', (node) => node.textContent);
  const marker = `\n… (${text.length.toLocaleString('en')} bytes in all; the last of them:)\n`;
  const cut = shown.indexOf(marker);
  if (!check(cut > 0, `${label}: the messages aren't shown as a start and an end of ${text.length} bytes`)) return;
  const head = shown.slice(0, cut);
  const tail = shown.slice(cut + marker.length);
  check(text.startsWith(head) && head.endsWith('\n') && head.length >= 4096,
        `${label}: the start shown isn't whole lines of the messages' start`);
  check(text.endsWith(tail) && text[text.length - tail.length - 1] === '\n' && tail.length >= 4096,
        `${label}: the end shown isn't whole lines of the messages' end: ${JSON.stringify(tail.slice(0, 40))}`);
}

// pngcheck, a strict reader, on the file.
function checkWithPngcheck(file, label) {
  const result = spawnSync('pngcheck', [file], { encoding: 'utf8' });
  check(result.status === 0, `${label}: pngcheck says ${result.stdout.trim()} ${result.stderr.trim()}`);
}

const browser = await launch(chromium);
const downloads = await takeDownloads(browser);
const server = await serve(pagePath);
const places = [['file', pathToFileURL(path.resolve(pagePath)).href], ['server', server.url]];
let cases = 0;
try {
  for (const [place, url] of places) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 1000 });
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    // For the runs whose worker throws: a worker that dies at its start, or
    // a request without the module.
    await page.evaluateOnNewDocument(() => {
      const RealWorker = window.Worker;
      window.Worker = class extends RealWorker {
        constructor(url, options) {
          super(window.tamper === 'all' ? URL.createObjectURL(new Blob(['throw new Error("tampered");'])) : url,
                options);
        }
        postMessage(data, transfer) {
          super.postMessage(window.tamper === 'module' ? { ...data, module: null } : data, transfer);
        }
      };
    });
    await page.goto(url);
    for (const shape of shapes) {
      const args = commandArgs(shape);
      const label = `${place}: tuplegen ${args.join(' ')}`;
      const state = await make(page, shape, 300000).catch((error) => ({ state: `unfinished (${error.message})` }));
      cases += 1;
      if (!check(state.state === 'done', `${label}: the page ended ${state.state}: ` +
                 await page.$eval('#problem', (node) => node.textContent))) continue;
      const expected = runNative(native, args);
      const pam = fs.readFileSync(await downloads.click(page, '#downloads a[download$=".pam"]:not([data-table])'));
      check(sha256(pam) === sha256(expected.stdout), `${label}: the PAM's SHA-256 differs from the native build's`);
      const caption = await page.$eval('#caption', (node) => node.textContent);
      check(caption.includes(`${shape.picture[0].toLocaleString('en')} × ${shape.picture[1].toLocaleString('en')}`),
            `${label}: the caption doesn't give the shape: ${caption}`);
      await checkTables(page, shape, expected.stdout, label);
      if (shape.png === null) {
        check(state.png === 'none', `${label}: a PNG where depth ${shape.depth} has none`);
        const said = await page.$eval('#downloads', (node) => node.textContent);
        check(/No PNG/.test(said), `${label}: the page doesn't say that there is no PNG: ${said}`);
        continue;
      }
      const drawn = await checkSize(page, shape, label);
      if (shape.screen) await checkScreen(page, shape, drawn, label);
      if (shape.messages) await checkMessages(page, expected, label);
      const pngFile = await downloads.click(page, '#downloads a[download$=".png"]:not([data-table])');
      checkWithPngcheck(pngFile, label);
      let decoded = null;
      try {
        decoded = decodePng(fs.readFileSync(pngFile));
      } catch (error) {
        check(false, `${label}: the PNG doesn't decode: ${error.message}`);
      }
      if (decoded) checkPixels(shape, decoded, label);
      if (decoded && shape.idats)
        check(decoded.header.idats >= shape.idats, `${label}: ${decoded.header.idats} IDAT chunks, not several`);
      if (place === 'file' && shape.everyColourOnce) {
        fs.mkdirSync(path.dirname(screenshot), { recursive: true });
        await page.screenshot({ path: screenshot, fullPage: true });
      }
    }
    for (const thrower of throwers) {
      const label = `${place}: a worker that throws (${thrower.what})`;
      await page.evaluate((tamper) => { window.tamper = tamper; }, thrower.tamper);
      const state = await make(page, { depth: 1, maxval: 1 }, 60000).catch((error) => ({ state: `unfinished (${error.message})` }));
      await page.evaluate(() => { window.tamper = null; });
      cases += 1;
      const shown = await page.$eval('#problem', (node) => node.textContent);
      check(state.state === 'failed' && thrower.says.test(shown), `${label}: the page ended ${state.state}: ${shown}`);
    }
    for (const refusal of [...refusals, tooLarge]) {
      const args = commandArgs(refusal);
      const label = `${place}: tuplegen ${args.join(' ').slice(0, 60)}`;
      const state = await make(page, refusal, 120000).catch((error) => ({ state: `unfinished (${error.message})` }));
      cases += 1;
      const shown = await page.$eval('#problem', (node) => node.textContent);
      if (!check(state.state === 'failed', `${label}: the page ended ${state.state}, not failed`)) continue;
      if (refusal.says) {
        check(refusal.says.test(shown) && /exit status 1\b/.test(shown), `${label}: the page shows ${shown}`);
        continue;
      }
      const expected = runNative(native, args);
      const message = expected.stderr.toString().trimEnd();
      check(shown.includes(message) && shown.includes(`exit status ${expected.status})`),
            `${label}: the page shows "${shown}", the native build says "${message}" (${expected.status})`);
      check(await page.$$eval('#downloads a, #downloads button', (links) => links.length) === 0,
            `${label}: downloads after a refusal`);
    }
    check(problems.length === 0, `${place}: errors in the page: ${problems.join('; ')}`);
    await page.close();
  }
} finally {
  server.close();
  downloads.close();
  await browser.close();
}
console.log(`${cases} cases from file:// and from 127.0.0.1, ${failures} failure${failures === 1 ? '' : 's'}; ` +
            `screenshot in ${screenshot}`);
process.exit(failures === 0 ? 0 : 1);
