// The page's own thread: the form, and showing what the worker reports. It
// compiles the modules once; each run gets a new worker and a new canvas,
// which shows the bitmap the worker draws. The worker is ended as soon as
// the run is over, done or failed, which gives its memory (the module's,
// the row's) back at once: the page then holds only the downloads' blobs,
// the picture and the kept messages. The body's data-state (idle,
// running, done, failed) and data-png (none, encoding, ready) say where a
// run is; data-hald, data-strip, data-tiles and data-cube (none, offered,
// making, ready, failed) where the look-up tables that tuplefold makes of a
// row of depth 3 are.

const $ = (id) => document.getElementById(id);
const number = new Intl.NumberFormat('en');

function decodeBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const compiled = WebAssembly.compile(decodeBase64($('module-base64').textContent));
const foldCompiled = WebAssembly.compile(decodeBase64($('fold-module-base64').textContent));
const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
const hostSource = $('host-source').textContent;

let worker = null;
let foldWorkers = [];
let ticker = 0;
let links = [];

// Ends the worker of a run that is over.
function release(current) {
  current.terminate();
  if (worker === current) worker = null;
}

function setState(state) {
  document.body.dataset.state = state;
}

function say(text) {
  $('status').textContent = text;
}

function fail(text) {
  $('problem').textContent = text;
  setState('failed');
  document.body.dataset.png = 'none';
  $('progress').hidden = true;
  clearInterval(ticker);
}

function seconds(ms) {
  return ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(ms < 10000 ? 2 : 1)} s`;
}

function megabytes(bytes) {
  return bytes < 1e6 ? `${number.format(bytes)} bytes` : `${(bytes / 1e6).toFixed(1)} MB`;
}

// The command line of the form, as it would be typed; a depth or maxval
// that starts with a dash comes after "--", so that the program reads it as
// an argument and says what is wrong with it.
function commandLine() {
  const args = ['tuplegen'];
  if ($('quiet').checked) args.push('-quiet');
  const tupletype = $('tupletype').value;
  if (tupletype !== '') args.push('-tupletype', tupletype);
  const depth = $('depth').value.trim();
  const maxval = $('maxval').value.trim();
  if (depth.startsWith('-') || maxval.startsWith('-')) args.push('--');
  args.push(depth, maxval);
  return args;
}

function quoted(args) {
  return args.map((arg) => (/^[\w.=+-]+$/.test(arg) ? arg : `'${arg.replace(/'/g, "'\\''")}'`)).join(' ');
}

// What a well-formed request will write, for the progress bar; null where
// the program will refuse it (it then says why).
function expected(args) {
  const depth = Number(args.at(-2));
  const maxval = Number(args.at(-1));
  if (!Number.isInteger(depth) || !Number.isInteger(maxval) || depth < 1 || maxval < 1 || maxval > 65535)
    return null;
  const tuples = (maxval + 1) ** depth;
  if (tuples > 4294967295) return null;
  return { tuples, lines: $('quiet').checked ? 0 : (tuples - 1) / maxval,
           bytes: tuples * depth * (maxval > 255 ? 2 : 1) };
}

function clear() {
  if (worker) worker.terminate();
  worker = null;
  for (const folding of foldWorkers) folding.terminate();
  foldWorkers = [];
  for (const kind of ['hald', 'strip', 'tiles', 'cube']) document.body.dataset[kind] = 'none';
  clearInterval(ticker);
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  $('problem').textContent = '';
  $('downloads').replaceChildren();
  $('figure').hidden = true;
  $('picture').replaceChildren();
  $('caption').textContent = '';
  $('messages').hidden = true;
  document.body.dataset.png = 'none';
  for (const key of ['runMs', 'drawMs', 'pngMs']) delete document.body.dataset[key];
}

function download(blob, name, text) {
  const url = URL.createObjectURL(blob);
  links.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = text;
  return link;
}

// The standard error text kept: all of it, or its start and its end.
function messageText(messages) {
  return messages.cut
    ? `${messages.head}\n… (${number.format(messages.bytes)} bytes in all; the last of them:)\n${messages.tail}`
    : messages.head + messages.tail;
}

function showMessages(messages) {
  if (messages.bytes === 0) return;
  $('messages').hidden = false;
  $('messages-summary').textContent =
    `${number.format(messages.lines)} line${messages.lines === 1 ? '' : 's'} on standard error`;
  $('messages-text').textContent = messageText(messages);
}

async function make() {
  clear();
  const args = commandLine();
  const target = expected(args);
  const name = `tuplegen-${args.at(-2)}-${args.at(-1)}`.replace(/[^\w.-]/g, '_');
  $('command').textContent = quoted(args);
  setState('running');
  const progress = $('progress');
  progress.hidden = false;
  progress.removeAttribute('value');
  const started = performance.now();
  let latest = { written: 0, lines: 0 };
  const showProgress = () => {
    const elapsed = seconds(performance.now() - started);
    if (latest.written > 0 && target) {
      progress.value = latest.written / target.bytes;
      say(`Writing the row: ${megabytes(latest.written)} of ${megabytes(target.bytes)} (${elapsed})`);
    } else if (latest.lines > 0 && target && target.lines > 0) {
      progress.value = latest.lines / target.lines;
      say(`Making the row: ${number.format(latest.lines)} of ${number.format(target.lines)} progress lines (${elapsed})`);
    } else {
      say(`Running (${elapsed})`);
    }
  };
  showProgress();
  ticker = setInterval(showProgress, 100);

  const canvas = document.createElement('canvas');
  $('picture').append(canvas);
  let module;
  try {
    module = await compiled;
  } catch (error) {
    fail(`This browser could not compile the program's WebAssembly module: ${error}`);
    return;
  }
  // A classic worker: a page opened from disk may not start a module worker
  // from a blob, but a classic one may, and it may import the host.
  const current = new Worker(workerUrl, { name: 'tuplegen' });
  worker = current;
  let runMs = 0;
  current.onerror = (event) => {
    event.preventDefault();
    if (worker !== current) return;
    release(current);
    fail(`The worker stopped: ${event.message || 'an error without a message (out of memory?)'}`);
  };
  current.onmessage = ({ data }) => {
    if (worker !== current) return;
    switch (data.type) {
      case 'progress':
        latest = data;
        break;
      case 'exit':
        clearInterval(ticker);
        runMs = data.runMs;
        document.body.dataset.runMs = String(Math.round(data.runMs));
        showMessages(data.messages);
        if (data.status !== 0) {
          // The program's last words say why; progress lines may come before.
          const last = (data.messages.cut ? data.messages.tail : data.messages.head + data.messages.tail)
            .trimEnd().split('\n').slice(-3).join('\n');
          release(current);
          fail(`${last}\n(exit status ${data.status})`);
          say(`tuplegen refused or failed, after ${seconds(data.runMs)}.`);
          return;
        }
        progress.removeAttribute('value');
        say(`The program ran ${seconds(data.runMs)} and wrote ${megabytes(data.written)}. Drawing…`);
        break;
      case 'pam':
        $('downloads').append(download(data.blob, `${name}.pam`, `Download the PAM row (${megabytes(data.blob.size)})`));
        if (data.header === null || data.header.height !== 1) {
          release(current);
          fail('The program wrote no PAM row that this page can read.');
        } else offerTables(data.blob, data.header, name);
        break;
      case 'picture': {
        const { shape } = data;
        document.body.dataset.drawMs = String(Math.round(data.drawMs));
        const tuples = number.format(shape.columns * shape.rows);
        const how = {
          square: 'a square',
          double: 'twice as wide as high',
          nearest: `the most nearly square exact shape (${tuples} is neither a square nor twice one)`,
        }[shape.kind];
        const shrunk = data.shrink > 1
          ? ` Drawn at 1/${data.shrink} size: each screen pixel is the mean of ${data.shrink} × ${data.shrink} tuples; the downloads have them all.`
          : '';
        $('caption').textContent =
          `${tuples} tuples folded into ${number.format(shape.columns)} × ${number.format(shape.rows)}, ${how}: ` +
          `row by row, in counting order from the top left. Shown: ${data.planes}, samples scaled to 8 bits.${shrunk}`;
        canvas.width = data.width;
        canvas.height = data.height;
        canvas.getContext('bitmaprenderer').transferFromImageBitmap(data.bitmap);
        sizeCanvas(canvas, data.width, data.height);
        $('figure').hidden = false;
        if (!data.hasPng) {
          document.body.dataset.png = 'none';
          const none = document.createElement('span');
          none.textContent = `No PNG: a PNG pixel holds at most 4 samples (grey, grey with alpha, RGB, RGBA), these hold ${data.depth}.`;
          $('downloads').append(none);
          release(current);
          finish(runMs, data.drawMs);
        } else {
          document.body.dataset.png = 'encoding';
          progress.value = 0;
          say(`The program ran ${seconds(runMs)}; drawn in ${seconds(data.drawMs)}. Encoding the PNG…`);
        }
        break;
      }
      case 'png-progress':
        progress.value = data.fraction;
        break;
      case 'png':
        document.body.dataset.pngMs = String(Math.round(data.pngMs));
        $('downloads').append(download(data.blob, `${name}.png`, `Download the picture as PNG (${megabytes(data.blob.size)})`));
        document.body.dataset.png = 'ready';
        release(current);
        finish(runMs, Number(document.body.dataset.drawMs), data.pngMs);
        break;
      case 'failed':
        release(current);
        fail(`Something went wrong in the page: ${data.message}`);
        break;
      default:
        break;
    }
  };
  const side = Math.round(room() * (window.devicePixelRatio || 1));
  current.postMessage({ module, hostSource, args, side });
}

// The look-up tables that tuplefold makes of a row of depth 3 (N =
// MAXVAL+1 entries a side), offered as buttons where they apply: the Hald
// CLUT of level L where N is L^2 (L at most 16), the strip where N is at
// most 256, the square of tiles where N is a square of at most 256, and the
// .cube where N is at most 256. Each is made when asked for, in a worker of
// its own, and then given as downloads: the images as PNG, and as the PAM
// that tuplefold wrote; the .cube as it is. The strip and the tiles are
// 8-bit PNGs, as engines load textures; the Hald is 8-bit where that holds
// it exactly (N - 1 divides 255: entry k is the whole k × 255 / (N - 1)),
// else 16-bit.
function offerTables(pam, header, name) {
  if (header.depth !== 3) return;
  const entries = header.maxval + 1;
  const level = Math.round(Math.sqrt(entries));
  const square = level * level === entries && entries <= 256;
  const size = (columns, rows) => `${number.format(columns)} × ${number.format(rows)}`;
  const image = { type: 'image/x-portable-arbitrarymap' };
  const tables = [];
  if (square)
    tables.push({ kind: 'hald', option: ['-hald'], file: `${name}-hald${level}`, ...image,
                  pngBits: 255 % (entries - 1) === 0 ? 8 : 16,
                  what: `the Hald CLUT (level ${level}, ${size(level ** 3, level ** 3)})` });
  if (entries <= 256)
    tables.push({ kind: 'strip', option: ['-strip'], file: `${name}-strip${entries}`, ...image, pngBits: 8,
                  what: `the strip (${entries} tiles of ${size(entries, entries)}, ${size(entries ** 2, entries)})` });
  if (square)
    tables.push({ kind: 'tiles', option: ['-tiles'], file: `${name}-tiles${entries}`, ...image, pngBits: 8,
                  what: `the tiles (${level} × ${level} tiles of ${size(entries, entries)}, ` +
                        `${size(level ** 3, level ** 3)})` });
  if (entries <= 256)
    tables.push({ kind: 'cube', option: ['-cube'], file: `${name}.cube`, type: 'text/plain',
                  what: `the .cube LUT (size ${entries})` });
  for (const table of tables) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.fold = table.kind;
    button.textContent = `Make ${table.what}`;
    document.body.dataset[table.kind] = 'offered';
    button.addEventListener('click', () => makeTable(button, table, pam));
    $('downloads').append(button);
  }
}

async function makeTable(button, table, pam) {
  button.disabled = true;
  button.textContent = `Making ${table.what}…`;
  document.body.dataset[table.kind] = 'making';
  const command = `tuplefold ${table.option.join(' ')}`;
  let module;
  try {
    module = await foldCompiled;
  } catch (error) {
    fail(`This browser could not compile tuplefold's WebAssembly module: ${error}`);
    return;
  }
  const folding = new Worker(workerUrl, { name: command });
  foldWorkers.push(folding);
  folding.onerror = (event) => {
    event.preventDefault();
    document.body.dataset[table.kind] = 'failed';
    fail(`The worker making ${table.what} stopped: ${event.message || 'an error without a message (out of memory?)'}`);
  };
  folding.onmessage = ({ data }) => {
    if (!foldWorkers.includes(folding)) return;
    folding.terminate();
    if (data.type !== 'folded' || data.status !== 0 || (table.pngBits && data.png === null)) {
      document.body.dataset[table.kind] = 'failed';
      fail(data.type !== 'folded' ? `Something went wrong in the page: ${data.message}`
        : data.status !== 0 ? `${messageText(data.messages).trimEnd()}\n(${command}: exit status ${data.status})`
          : `${command} wrote no PAM image that this page can read.`);
      return;
    }
    const made = [];
    if (table.pngBits) {
      made.push(tableLink(download(data.png, `${table.file}.png`,
                                    `Download ${table.what} as PNG (${table.pngBits}-bit): ${megabytes(data.png.size)}`),
                           table.kind, 'png'));
      made.push(tableLink(download(data.blob, `${table.file}.pam`,
                                    `as PAM (${command}): ${megabytes(data.blob.size)}`), table.kind, 'pam'));
    } else {
      made.push(tableLink(download(data.blob, table.file, `Download ${table.what}: ${megabytes(data.blob.size)}`),
                           table.kind, 'cube'));
    }
    button.replaceWith(...made);
    document.body.dataset[table.kind] = 'ready';
  };
  folding.postMessage({ task: 'fold', module, hostSource, args: ['tuplefold', ...table.option], input: pam,
                        type: table.type, pngBits: table.pngBits });
}

// A download link marked with the table it holds and its form (png, pam,
// cube).
function tableLink(link, kind, form) {
  link.dataset.table = kind;
  link.dataset.form = form;
  return link;
}

function finish(runMs, drawMs, pngMs) {
  progress.hidden = true;
  setState('done');
  say(`The program ran ${seconds(runMs)}; drawn in ${seconds(drawMs)}` +
      (pngMs === undefined ? '.' : `; PNG encoded in ${seconds(pngMs)}.`));
}

// The width the picture may take, in CSS pixels.
function room() {
  return Math.min(720, $('figure').parentElement.clientWidth || 720);
}

// The canvas (drawn to fit the room in device pixels) is shown one canvas
// pixel a device pixel; a small picture is enlarged by a whole factor, its
// pixels kept sharp, and a thin one stretched to stay visible.
function sizeCanvas(canvas, width, height) {
  const dpr = window.devicePixelRatio || 1;
  const space = room();
  const factor = Math.max(1, Math.floor(Math.min((space * dpr) / width, (space * dpr) / height)));
  canvas.style.width = `${(width * factor) / dpr}px`;
  canvas.style.height = `${Math.max(16, (height * factor) / dpr)}px`;
  canvas.classList.toggle('pixelated', factor > 1);
}

const progress = $('progress');
const missing = [
  ['Worker', typeof Worker === 'function'],
  ['OffscreenCanvas', typeof OffscreenCanvas === 'function'],
  ['CompressionStream', typeof CompressionStream === 'function'],
].filter(([, here]) => !here).map(([name]) => name);
if (missing.length > 0) {
  $('make').disabled = true;
  fail(`This browser lacks what the page needs: ${missing.join(', ')}.`);
}
$('form').addEventListener('submit', (event) => {
  event.preventDefault();
  make();
});
