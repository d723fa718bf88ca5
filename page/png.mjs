// A PNG encoder that takes the samples themselves: no canvas in between,
// which would premultiply by alpha and lose the colour of transparent
// pixels. Colour type from the depth (grey, grey with alpha, RGB, RGBA),
// 8-bit samples up to maxval 255 and 16-bit above unless the caller says
// which, scaled to the full range; every row through the Sub filter; the
// zlib stream from the platform's CompressionStream, cut into IDAT chunks
// as it comes.

const COLOUR_TYPES = { 1: 0, 2: 4, 3: 2, 4: 6 };

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(parts) {
  let crc = 0xffffffff;
  for (const bytes of parts)
    for (let i = 0; i < bytes.length; i += 1) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = new Uint8Array(8);
  const view = new DataView(head.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i += 1) head[4 + i] = type.charCodeAt(i);
  const tail = new Uint8Array(4);
  new DataView(tail.buffer).setUint32(0, crc32([head.subarray(4), data]));
  return [head, data, tail];
}

// Whether a picture of this depth has a PNG form.
export function pngCan(depth) {
  return depth in COLOUR_TYPES;
}

// The PNG of a picture `columns` × `rows` of tuples of `depth` samples at
// `maxval`, as Blob parts, of `bits` (8 or 16) a sample: by default 8 up to
// maxval 255 and 16 above. nextRow() gives each row of the PAM raster in
// order (1 byte a sample up to maxval 255, else 2, most significant first);
// scale maps a sample to the PNG's range (0 to 255 or 65535).
// progress(fraction) is told as rows are taken.
export async function encodePng({ columns, rows, depth, maxval, bits = maxval > 255 ? 16 : 8, nextRow, scale,
                                  progress = () => {} }) {
  const wideIn = maxval > 255;
  const wide = bits === 16;
  const samples = columns * depth;
  const pixelBytes = depth * (wide ? 2 : 1);
  const lineBytes = 1 + columns * pixelBytes;
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, columns);
  view.setUint32(4, rows);
  header[8] = bits;
  header[9] = COLOUR_TYPES[depth];
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), ...chunk('IHDR', header)];

  const compressor = new CompressionStream('deflate');
  const writer = compressor.writable.getWriter();
  const reader = compressor.readable.getReader();
  // IDAT chunks of 1 MiB or more, but for the last.
  const collected = (async () => {
    let pending = [];
    let pendingBytes = 0;
    const flush = () => {
      const data = new Uint8Array(pendingBytes);
      let at = 0;
      for (const piece of pending) {
        data.set(piece, at);
        at += piece.length;
      }
      parts.push(...chunk('IDAT', data));
      pending = [];
      pendingBytes = 0;
    };
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      pending.push(value);
      pendingBytes += value.length;
      if (pendingBytes >= 1 << 20) flush();
    }
    if (pendingBytes > 0) flush();
  })();

  // Rows go to the compressor about 1 MiB at a time, each batch taken
  // before the next is made, so that the raw picture never sits in memory.
  const batchLines = Math.max(1, Math.floor((1 << 20) / lineBytes));
  for (let row = 0; row < rows; ) {
    const lines = Math.min(batchLines, rows - row);
    const batch = new Uint8Array(lines * lineBytes);
    for (let line = 0; line < lines; line += 1) {
      const bytes = nextRow();
      let at = line * lineBytes + 1;
      if (!wide && !wideIn) {
        for (let i = 0; i < samples; i += 1) batch[at + i] = scale[bytes[i]];
      } else if (!wide) {
        for (let i = 0; i < samples; i += 1) batch[at + i] = scale[(bytes[2 * i] << 8) | bytes[2 * i + 1]];
      } else if (wideIn) {
        for (let i = 0; i < samples; i += 1, at += 2) {
          const value = scale[(bytes[2 * i] << 8) | bytes[2 * i + 1]];
          batch[at] = value >> 8;
          batch[at + 1] = value & 0xff;
        }
      } else {
        for (let i = 0; i < samples; i += 1, at += 2) {
          const value = scale[bytes[i]];
          batch[at] = value >> 8;
          batch[at + 1] = value & 0xff;
        }
      }
      // The Sub filter: each byte less the same byte of the pixel before.
      // Counting makes neighbours differ by little, so this packs far
      // tighter, and the compressor runs faster on what it leaves.
      const start = line * lineBytes;
      batch[start] = 1;
      for (let i = start + lineBytes - 1; i > start + pixelBytes; i -= 1)
        batch[i] = (batch[i] - batch[i - pixelBytes]) & 0xff;
    }
    row += lines;
    await writer.write(batch);
    progress(row / rows);
  }
  await writer.close();
  await collected;
  parts.push(...chunk('IEND', new Uint8Array(0)));
  return parts;
}
