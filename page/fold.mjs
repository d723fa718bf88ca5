// How the one-row palette is folded into a picture, and how its samples
// become screen colours. The row of W tuples is cut into rows of equal
// length, tuple order kept: into s × s where W is a square, 2s × s where it
// is twice one (then the raster is also that of such an image, as the
// README's recipes use), otherwise into the exact w × h, w ≥ h, nearest to a
// square.

function integerRoot(n) {
  let root = Math.floor(Math.sqrt(n));
  while (root * root > n) root -= 1;
  while ((root + 1) * (root + 1) <= n) root += 1;
  return root;
}

// The picture's shape for a row of `tuples` tuples: { columns, rows, kind },
// kind "square", "double" (twice as wide as high) or "nearest".
export function foldShape(tuples) {
  const root = integerRoot(tuples);
  if (root * root === tuples) return { columns: root, rows: root, kind: 'square' };
  if (tuples % 2 === 0) {
    const half = integerRoot(tuples / 2);
    if (2 * half * half === tuples) return { columns: 2 * half, rows: half, kind: 'double' };
  }
  let rows = root;
  while (tuples % rows !== 0) rows -= 1;
  return { columns: tuples / rows, rows, kind: 'nearest' };
}

// What the screen shows of a tuple of `depth` planes: which planes feed red,
// green, blue and alpha (-1: none; alpha then opaque), and in words.
export function screenPlanes(depth) {
  switch (depth) {
    case 1: return { red: 0, green: 0, blue: 0, alpha: -1, words: 'grey' };
    case 2: return { red: 0, green: 0, blue: 0, alpha: 1, words: 'grey with alpha (plane 1)' };
    case 3: return { red: 0, green: 1, blue: 2, alpha: -1, words: 'colour: planes 0, 1, 2 as red, green, blue' };
    case 4: return { red: 0, green: 1, blue: 2, alpha: 3, words: 'colour with alpha: planes 0, 1, 2 as red, green, blue, plane 3 as alpha' };
    default:
      return { red: 0, green: 1, blue: 2, alpha: -1,
               words: `planes 0, 1, 2 as red, green, blue; planes 3 to ${depth - 1} not drawn` };
  }
}

// A table from sample value (0 to maxval) to round(v × top / maxval).
export function scaleTable(maxval, top) {
  const table = top > 255 ? new Uint16Array(maxval + 1) : new Uint8Array(maxval + 1);
  for (let v = 0; v <= maxval; v += 1) table[v] = Math.floor((v * top + Math.floor(maxval / 2)) / maxval);
  return table;
}
