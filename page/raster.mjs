// Reading the program's output as it was written: a list of byte chunks,
// each a copy of one write, that together hold the PAM header and the row.

// The header at the start of the chunks: { width, height, depth, maxval,
// tupltype, length } with length the header's bytes, or null where the
// chunks don't start with a whole PAM header.
export function readHeader(chunks) {
  const first = new Uint8Array(Math.min(1024, chunks.reduce((sum, chunk) => sum + chunk.length, 0)));
  let filled = 0;
  for (const chunk of chunks) {
    if (filled === first.length) break;
    const part = chunk.subarray(0, first.length - filled);
    first.set(part, filled);
    filled += part.length;
  }
  const text = new TextDecoder('latin1').decode(first);
  const end = text.indexOf('\nENDHDR\n');
  if (!text.startsWith('P7\n') || end < 0) return null;
  const header = { width: 0, height: 0, depth: 0, maxval: 0, tupltype: '', length: end + 8 };
  for (const line of text.slice(3, end).split('\n')) {
    const space = line.indexOf(' ');
    const key = line.slice(0, space);
    const value = line.slice(space + 1);
    if (key === 'TUPLTYPE') header.tupltype = value;
    else header[key.toLowerCase()] = Number(value);
  }
  return header;
}

// The rows of the raster, in order: each call of next() gives the next
// `rowBytes` bytes, from byte `offset` of the chunks on. What it gives is a
// view into a chunk where the row lies inside one, else a copy; either is
// valid only until the next call.
export function rowCursor(chunks, offset, rowBytes) {
  const joined = new Uint8Array(rowBytes);
  let chunkIndex = 0;
  let at = offset;
  return {
    next() {
      while (at === chunks[chunkIndex].length) {
        chunkIndex += 1;
        at = 0;
      }
      const chunk = chunks[chunkIndex];
      if (at + rowBytes <= chunk.length) {
        at += rowBytes;
        return chunk.subarray(at - rowBytes, at);
      }
      let filled = 0;
      while (filled < rowBytes) {
        if (at === chunks[chunkIndex].length) {
          chunkIndex += 1;
          at = 0;
        }
        const part = chunks[chunkIndex].subarray(at, at + rowBytes - filled);
        joined.set(part, filled);
        filled += part.length;
        at += part.length;
      }
      return joined;
    },
  };
}
