// The page's worker (a classic script once bundled): runs the program once,
// keeps what it writes, folds the row into a picture and draws it on an
// OffscreenCanvas of its own, whose bitmap it hands to the page (the page's
// canvas then holds it, whatever becomes of the worker), then encodes the
// PNG. Everything heavy happens here, so the page's own thread only shows
// what it is told. One worker serves one run; the page ends it as soon as
// the run is over, which frees its memory at once.
//
// Messages to the page: progress, exit, pam, picture, png-progress, png,
// failed (an exception: the text of what went wrong). A worker given a fold
// task instead runs tuplefold's module on the PAM row and answers folded,
// with what tuplefold wrote and, where asked, that image as a PNG.

import { foldShape, scaleTable, screenPlanes } from './fold.mjs';
import { encodePng, pngCan } from './png.mjs';
import { readHeader, rowCursor } from './raster.mjs';

// A picture larger than the room the page has for it (`side` screen pixels
// each way) is drawn shrunk by a whole factor, each screen pixel the mean of
// a block of tuples: the browser's own scaling of a larger canvas would
// skip tuples and show stripes that aren't there.
const BAND_ROWS = 256;

// The stderr text kept: its start and its end (a run at depth writes
// hundreds of megabytes of progress lines).
const KEPT_TEXT = 8192;

function keeper() {
  const head = new Uint8Array(KEPT_TEXT);
  let headBytes = 0;
  const tail = new Uint8Array(KEPT_TEXT);
  let tailBytes = 0;
  let total = 0;
  let lines = 0;
  return {
    add(bytes) {
      for (let i = 0; i < bytes.length; i += 1) if (bytes[i] === 10) lines += 1;
      const toHead = Math.min(bytes.length, KEPT_TEXT - headBytes);
      head.set(bytes.subarray(0, toHead), headBytes);
      headBytes += toHead;
      const rest = bytes.subarray(toHead);
      if (rest.length >= KEPT_TEXT) {
        tail.set(rest.subarray(rest.length - KEPT_TEXT));
        tailBytes = KEPT_TEXT;
      } else if (rest.length > 0) {
        const keep = Math.min(tailBytes, KEPT_TEXT - rest.length);
        tail.copyWithin(0, tailBytes - keep, tailBytes);
        tail.set(rest, keep);
        tailBytes = keep + rest.length;
      }
      total += bytes.length;
    },
    get lines() {
      return lines;
    },
    // What was kept, as whole lines: where the text was cut, the start
    // ends at its last line feed and the end starts after its first.
    result() {
      const decoder = new TextDecoder();
      const cut = total > headBytes + tailBytes;
      let start = head.subarray(0, headBytes);
      let end = total > headBytes ? tail.subarray(0, tailBytes) : tail.subarray(0, 0);
      if (cut) {
        const lastFeed = start.lastIndexOf(10);
        if (lastFeed >= 0) start = start.subarray(0, lastFeed + 1);
        const firstFeed = end.indexOf(10);
        if (firstFeed >= 0 && firstFeed + 1 < end.length) end = end.subarray(firstFeed + 1);
      }
      return { bytes: total, lines, head: decoder.decode(start), tail: decoder.decode(end), cut };
    },
  };
}

async function run(module, runWasi, args) {
  const chunks = [];
  let written = 0;
  const messages = keeper();
  let reported = performance.now();
  const report = () => {
    const now = performance.now();
    if (now - reported < 50) return;
    reported = now;
    postMessage({ type: 'progress', written, lines: messages.lines });
  };
  const start = performance.now();
  const status = await runWasi(module, {
    args,
    stdout(bytes) {
      if (bytes.length > 0) {
        chunks.push(bytes.slice());
        written += bytes.length;
      }
      report();
      return 0;
    },
    stderr(bytes) {
      messages.add(bytes);
      report();
      return 0;
    },
  });
  return { status, chunks, written, messages: messages.result(), runMs: performance.now() - start };
}

// The whole factor a picture is shrunk by to fit `side` pixels each way:
// where one within twice the least such factor divides both sides, that,
// so that each block of tuples is alike and the picture shows no stripes
// that the blocks' edges make.
function shrinkFor(shape, side) {
  const least = Math.max(1, Math.ceil(shape.columns / side), Math.ceil(shape.rows / side));
  for (let factor = least; factor < 2 * least; factor += 1)
    if (shape.columns % factor === 0 && shape.rows % factor === 0) return factor;
  return least;
}

// Draws the folded picture onto a canvas of its own, and gives its bitmap:
// tuple for tuple, or shrunk by `shrink`, each screen pixel the mean of its
// block with colour weighted by alpha. Rows of the picture are rows of the
// raster, read in order.
function draw(side, chunks, header, shape) {
  const { depth, maxval } = header;
  const planes = screenPlanes(depth);
  const scale = scaleTable(maxval, 255);
  const bytesPerSample = maxval > 255 ? 2 : 1;
  const rowBytes = shape.columns * depth * bytesPerSample;
  const shrink = shrinkFor(shape, side);
  const width = Math.ceil(shape.columns / shrink);
  const height = Math.ceil(shape.rows / shrink);
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  const cursor = rowCursor(chunks, header.length, rowBytes);
  const sample = bytesPerSample === 1
    ? (bytes, i) => bytes[i]
    : (bytes, i) => (bytes[2 * i] << 8) | bytes[2 * i + 1];
  const { red, green, blue, alpha } = planes;
  const sums = shrink > 1 ? new Float64Array(width * 5) : null;
  for (let bandStart = 0; bandStart < height; bandStart += BAND_ROWS) {
    const bandHeight = Math.min(BAND_ROWS, height - bandStart);
    const image = context.createImageData(width, bandHeight);
    const pixels = image.data;
    for (let y = 0; y < bandHeight; y += 1) {
      const line = y * width * 4;
      if (shrink === 1) {
        const bytes = cursor.next();
        for (let x = 0, t = 0; x < width; x += 1, t += depth) {
          const o = line + 4 * x;
          pixels[o] = scale[sample(bytes, t + red)];
          pixels[o + 1] = scale[sample(bytes, t + green)];
          pixels[o + 2] = scale[sample(bytes, t + blue)];
          pixels[o + 3] = alpha < 0 ? 255 : scale[sample(bytes, t + alpha)];
        }
        continue;
      }
      sums.fill(0);
      const firstRow = (bandStart + y) * shrink;
      const blockRows = Math.min(shrink, shape.rows - firstRow);
      for (let r = 0; r < blockRows; r += 1) {
        const bytes = cursor.next();
        for (let column = 0, t = 0, s = 0, inBlock = 0; column < shape.columns; column += 1, t += depth) {
          if (inBlock === shrink) {
            s += 5;
            inBlock = 0;
          }
          inBlock += 1;
          const a = alpha < 0 ? 255 : scale[sample(bytes, t + alpha)];
          sums[s] += scale[sample(bytes, t + red)] * a;
          sums[s + 1] += scale[sample(bytes, t + green)] * a;
          sums[s + 2] += scale[sample(bytes, t + blue)] * a;
          sums[s + 3] += a;
          sums[s + 4] += 1;
        }
      }
      for (let x = 0; x < width; x += 1) {
        const s = 5 * x;
        const o = line + 4 * x;
        const weight = sums[s + 3];
        pixels[o] = weight > 0 ? Math.round(sums[s] / weight) : 0;
        pixels[o + 1] = weight > 0 ? Math.round(sums[s + 1] / weight) : 0;
        pixels[o + 2] = weight > 0 ? Math.round(sums[s + 2] / weight) : 0;
        pixels[o + 3] = Math.round(weight / sums[s + 4]);
      }
    }
    context.putImageData(image, 0, bandStart);
  }
  return { bitmap: canvas.transferToImageBitmap(), width, height, shrink, planes: planes.words };
}

async function serve({ module, hostSource, args, side }) {
  const hostUrl = URL.createObjectURL(new Blob([hostSource], { type: 'text/javascript' }));
  const { runWasi } = await import(hostUrl);
  URL.revokeObjectURL(hostUrl);

  const outcome = await run(module, runWasi, args);
  postMessage({ type: 'exit', status: outcome.status, written: outcome.written,
                messages: outcome.messages, runMs: outcome.runMs });
  if (outcome.status !== 0) return;

  const { chunks } = outcome;
  const header = readHeader(chunks);
  const pam = new Blob(chunks, { type: 'image/x-portable-arbitrarymap' });
  postMessage({ type: 'pam', blob: pam, header });
  if (header === null || header.height !== 1) return;

  const drawStart = performance.now();
  const shape = foldShape(header.width);
  const drawn = draw(side, chunks, header, shape);
  postMessage({ type: 'picture', shape, ...drawn, depth: header.depth, hasPng: pngCan(header.depth),
                drawMs: performance.now() - drawStart }, [drawn.bitmap]);

  if (!pngCan(header.depth)) return;
  const pngStart = performance.now();
  const wide = header.maxval > 255;
  const cursor = rowCursor(chunks, header.length, shape.columns * header.depth * (wide ? 2 : 1));
  let told = 0;
  const parts = await encodePng({
    columns: shape.columns,
    rows: shape.rows,
    depth: header.depth,
    maxval: header.maxval,
    nextRow: () => cursor.next(),
    scale: scaleTable(header.maxval, wide ? 65535 : 255),
    progress(fraction) {
      const now = performance.now();
      if (now - told < 100) return;
      told = now;
      postMessage({ type: 'png-progress', fraction });
    },
  });
  const png = new Blob(parts, { type: 'image/png' });
  postMessage({ type: 'png', blob: png, pngMs: performance.now() - pngStart });
}

// tuplefold's module run on the PAM row (a Blob) as its standard input,
// with `args`; what it writes comes back as a Blob of `type`, and where
// `pngBits` is given (8 or 16), the PAM image it wrote as a PNG of that
// many bits a sample too, each sample scaled as round(v × top / maxval).
async function fold({ module, hostSource, args, input, type, pngBits }) {
  const hostUrl = URL.createObjectURL(new Blob([hostSource], { type: 'text/javascript' }));
  const { runWasi } = await import(hostUrl);
  URL.revokeObjectURL(hostUrl);
  const bytes = new Uint8Array(await input.arrayBuffer());
  let at = 0;
  const chunks = [];
  const messages = keeper();
  const start = performance.now();
  const status = await runWasi(module, {
    args,
    stdin(into) {
      const length = Math.min(into.length, bytes.length - at);
      into.set(bytes.subarray(at, at + length));
      at += length;
      return length;
    },
    stdout(out) {
      chunks.push(out.slice());
    },
    stderr(err) {
      messages.add(err);
    },
  });
  const foldMs = performance.now() - start;
  let png = null;
  const header = status === 0 && pngBits ? readHeader(chunks) : null;
  if (header !== null) {
    const cursor = rowCursor(chunks, header.length, header.width * header.depth * (header.maxval > 255 ? 2 : 1));
    const parts = await encodePng({
      columns: header.width,
      rows: header.height,
      depth: header.depth,
      maxval: header.maxval,
      bits: pngBits,
      nextRow: () => cursor.next(),
      scale: scaleTable(header.maxval, pngBits === 16 ? 65535 : 255),
    });
    png = new Blob(parts, { type: 'image/png' });
  }
  postMessage({ type: 'folded', status, blob: new Blob(chunks, { type }), png, messages: messages.result(), foldMs });
}

onmessage = (event) => {
  (event.data.task === 'fold' ? fold : serve)(event.data).catch((error) => {
    postMessage({ type: 'failed', message: String(error && error.stack ? error.stack : error) });
  });
};
