"""Runs the built tuplefold on look-up tables in every form it reads (tuplegen's
row and its folded picture, Hald images, strips, tiles, .cube files; PAM,
PGM and PPM, grey, alpha, 8 and 16 bits) and checks what it writes against
plain statements of each layout made here, counting (red fastest in a Hald
image and a .cube, tuplegen's counting order in its row), a tetrahedral
model written from the formula, and every refusal against its message.

Usage: lut_conversion_test.py PATH-TO-TUPLEFOLD PATH-TO-TUPLEGEN"""
import subprocess
import sys
import tempfile
import unittest

TUPLEFOLD = sys.argv[1] if len(sys.argv) > 1 else "tuplefold"
TUPLEGEN = sys.argv[2] if len(sys.argv) > 2 else "tuplegen"


def tuplegen(*arguments):
    return subprocess.run([TUPLEGEN, "-quiet", *arguments], check=True, capture_output=True).stdout


def fold(arguments, data=b""):
    return subprocess.run([TUPLEFOLD, *arguments], input=data, capture_output=True)


def folded(test, arguments, data=b""):
    result = fold(arguments, data)
    test.assertEqual(result.returncode, 0, result.stderr)
    test.assertEqual(result.stderr, b"")
    return result.stdout


def pam(width, height, depth, maxval, samples, tupletype="RGB"):
    header = f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL {maxval}\n"
    header += (f"TUPLTYPE {tupletype}\n" if tupletype else "") + "ENDHDR\n"
    return header.encode() + encode(samples, maxval)


def encode(samples, maxval):
    return b"".join(v.to_bytes(2, "big") if maxval > 255 else bytes([v]) for v in samples)


def read_pam(data):
    """(width, height, depth, maxval, tupletype, samples) of a PAM."""
    head, raster = data.split(b"ENDHDR\n", 1)
    fields = dict(line.split(" ", 1) for line in head.decode().splitlines()[1:])
    width, height, depth, maxval = (int(fields[k]) for k in ("WIDTH", "HEIGHT", "DEPTH", "MAXVAL"))
    wide = maxval > 255
    count = width * height * depth
    values = ([int.from_bytes(raster[2 * i:2 * i + 2], "big") for i in range(count)] if wide
              else list(raster[:count]))
    return width, height, depth, maxval, fields.get("TUPLTYPE", ""), values


def ceiling_text(numerator, denominator):
    """The smallest number of six decimals not below the fraction."""
    m = -(-numerator * 10 ** 6 // denominator)
    sign = "-" if m < 0 else ""
    return f"{sign}{abs(m) // 10 ** 6}.{abs(m) % 10 ** 6:06d}"


def cube(n, colours, title=None, eol="\n"):
    """A .cube text of the colours (number triples as text), red fastest."""
    lines = ([f'TITLE "{title}"'] if title else []) + [f"LUT_3D_SIZE {n}"] + [" ".join(c) for c in colours]
    return (eol.join(lines) + eol).encode()


def cube_lines(data):
    lines = data.decode().splitlines()
    return lines[0], [tuple(line.split(" ")) for line in lines[1:]]


def entry(i, n):
    """(red, green, blue) of entry i, red fastest."""
    return i % n, i // n % n, i // (n * n)


def rounded(numerator, denominator, maxval):
    """round(numerator / denominator * maxval), half up."""
    return (2 * numerator * maxval + denominator) // (2 * denominator)


# Where each layout puts entry (r, g, b) of n a side: its pixel (x, y).
def strip_pixel(r, g, b, n, flip=False):
    return b * n + r, (n - 1 - g) if flip else g


def tiles_pixel(r, g, b, n, flip=False):
    s = round(n ** 0.5)
    x, y = b % s * n + r, b // s * n + g
    return x, (s * n - 1 - y) if flip else y


def hald_pixel(r, g, b, n):
    i = r + g * n + b * n * n
    side = round(n ** 1.5)
    return i % side, i // side


def image_of(width, height, maxval, place, n, value):
    """The samples of a width x height RGB image in which place(r, g, b, n)
    is the pixel of each entry and value(k) a sample of entry index k."""
    samples = [None] * (width * height * 3)
    for b in range(n):
        for g in range(n):
            for r in range(n):
                x, y = place(r, g, b, n)
                samples[3 * (y * width + x):3 * (y * width + x) + 3] = [value(r), value(g), value(b)]
    return samples


class Identities(unittest.TestCase):
    def test_each_layout_of_the_row_is_its_plain_statement(self):
        # (tuplegen's maxval, tuplefold's arguments, width, height, maxval, place)
        cases = [
            ("3", ["-hald"], 8, 8, 65535, hald_pixel),
            ("15", ["-hald", "-level", "3"], 27, 27, 65535, hald_pixel),
            ("15", ["-strip"], 256, 16, 255, strip_pixel),
            ("15", ["-strip", "-flip"], 256, 16, 255, lambda r, g, b, n: strip_pixel(r, g, b, n, True)),
            ("3", ["-strip", "-size", "5"], 25, 5, 65535, strip_pixel),
            ("3", ["-tiles"], 8, 8, 255, tiles_pixel),
            ("3", ["-tiles", "-flip"], 8, 8, 255, lambda r, g, b, n: tiles_pixel(r, g, b, n, True)),
            ("2", ["-tiles", "-size", "9"], 27, 27, 65535, tiles_pixel),
        ]
        for row, arguments, width, height, maxval, place in cases:
            with self.subTest(row=row, arguments=arguments):
                got = read_pam(folded(self, arguments, tuplegen("3", row)))
                n = round((width * height) ** (1 / 3))
                want = image_of(width, height, maxval, place, n, lambda k: rounded(k, n - 1, maxval))
                self.assertEqual(got, (width, height, 3, maxval, "RGB", want))

    def test_the_row_gives_the_exact_identity_cube_at_every_size(self):
        for row, size in (("1", "2"), ("1", "17"), ("2", "3"), ("3", "5"), ("15", "33")):
            with self.subTest(row=row, size=size):
                n = int(size)
                want = cube(n, [[ceiling_text(k, n - 1) for k in entry(i, n)] for i in range(n ** 3)])
                self.assertEqual(folded(self, ["-cube", "-size", size], tuplegen("3", row)), want)

    def test_the_tuplegen_issue_examples(self):
        strip = read_pam(folded(self, ["-strip"], tuplegen("3", "15")))
        self.assertEqual(strip[:5], (256, 16, 3, 255, "RGB"))
        tiles = read_pam(folded(self, ["-tiles"], tuplegen("3", "63")))
        self.assertEqual(tiles[:5], (512, 512, 3, 65535, "RGB"))
        # Pixel (x, y) of the tiles: tile (x div 64, y div 64) is blue.
        for x, y in ((0, 0), (511, 0), (70, 3), (100, 300), (511, 511)):
            pixel = tiles[5][3 * (y * 512 + x):3 * (y * 512 + x) + 3]
            self.assertEqual(pixel, [rounded(k, 63, 65535) for k in (x % 64, y % 64, y // 64 * 8 + x // 64)])


def graded(n, maxval):
    """A lopsided grade: entry (r, g, b)'s colour, no plane like another."""
    return lambda r, g, b: ((3 * r + g) % (maxval + 1), (maxval - 2 * g + b) % (maxval + 1), (r * b + 1) % (maxval + 1))


class LayoutsAreReadBack(unittest.TestCase):
    def test_every_layout_of_a_graded_table_gives_its_cube(self):
        n, maxval = 4, 255
        colour = graded(n, maxval)
        want = cube(n, [[ceiling_text(v, maxval) for v in colour(*entry(i, n))] for i in range(n ** 3)])

        def laid(place, width, height):
            samples = [0] * (width * height * 3)
            for b in range(n):
                for g in range(n):
                    for r in range(n):
                        x, y = place(r, g, b, n)
                        samples[3 * (y * width + x):3 * (y * width + x) + 3] = colour(r, g, b)
            return pam(width, height, 3, maxval, samples)

        # The row: column r*N^2 + g*N + b holds entry (r, g, b), plane 0 red.
        row = [v for c in range(n ** 3) for v in colour(c // (n * n), c // n % n, c % n)]
        cases = [
            ([], pam(64, 1, 3, maxval, row)),
            (["-from", "row"], pam(8, 8, 3, maxval, row)),  # its folded picture
            (["-from", "row"], pam(16, 4, 3, maxval, row)),
            ([], laid(hald_pixel, 8, 8)),
            (["-from", "hald"], laid(hald_pixel, 8, 8)),
            ([], laid(strip_pixel, 16, 4)),
            (["-from", "strip"], laid(strip_pixel, 16, 4)),
            (["-from", "tiles"], laid(tiles_pixel, 8, 8)),
        ]
        for arguments, image in cases:
            with self.subTest(arguments=arguments, header=image[:30]):
                self.assertEqual(folded(self, ["-cube", *arguments], image), want)

    def test_a_hald_image_given_to_hald_comes_back_unswapped(self):
        # A graded Hald of level 2, and of level 4 (64 x 64) with 8 bits and
        # with maxval 15, whose (15 + 1)^3 pixels are as many as tuplegen
        # 3 15's row has, and of 16 bits: it is written back as itself at 16
        # bits, sample v as round(v * 65535 / maxval).
        for level, maxval in ((2, 255), (4, 255), (4, 15), (2, 65535)):
            n, side = level * level, level ** 3
            colour = graded(n, maxval)
            samples = [v for i in range(n ** 3) for v in colour(*entry(i, n))]
            with self.subTest(level=level, maxval=maxval):
                got = read_pam(folded(self, ["-hald"], pam(side, side, 3, maxval, samples)))
                want = [rounded(v, maxval, 65535) for v in samples]
                self.assertEqual(got, (side, side, 3, 65535, "RGB", want))

    def test_strip_and_tiles_round_trip_through_each_other(self):
        # The strip of the tiles of a graded Hald is the strip of the Hald.
        n = 16
        colour = graded(n, 255)
        hald = pam(64, 64, 3, 255, [v for i in range(n ** 3) for v in colour(*entry(i, n))])
        strip = folded(self, ["-strip"], hald)
        tiles = folded(self, ["-tiles"], strip)
        self.assertEqual(folded(self, ["-strip"], fold(["-from", "tiles", "-hald"], tiles).stdout), strip)
        self.assertEqual(folded(self, ["-from", "tiles", "-strip"], tiles), strip)
        flipped = folded(self, ["-strip", "-flip"], hald)
        self.assertNotEqual(flipped, strip)


class Inputs(unittest.TestCase):
    def test_grey_alpha_and_the_other_formats_give_the_same_table(self):
        # A level-2 Hald (8 x 8) of greys, and the same colours with alpha.
        n = 4
        greys = [(5 * i + 3) % 256 for i in range(64)]
        want = cube(n, [[ceiling_text(g, 255)] * 3 for g in greys])
        rgb = [g for g in greys for _ in range(3)]
        wide = [257 * g for g in greys]
        cases = {
            "PAM GRAYSCALE": pam(8, 8, 1, 255, greys, "GRAYSCALE"),
            "PAM GRAYSCALE_ALPHA": pam(8, 8, 2, 255, [v for g in greys for v in (g, 255 - g)], "GRAYSCALE_ALPHA"),
            "PAM RGB_ALPHA": pam(8, 8, 4, 255, [v for g in greys for v in (g, g, g, 17)], "RGB_ALPHA"),
            "PAM 16-bit": pam(8, 8, 1, 65535, wide, ""),
            "PGM": b"P5\n8 8\n255\n" + bytes(greys),
            "PGM 16-bit, comments": b"P5\n# grey\n8 # width\n8\n65535\n" + encode(wide, 65535),
            "plain PGM": b"P2\n8 8\n255\n" + " ".join(map(str, greys)).encode() + b"\n",
            "PPM": b"P6\n8\n8\n255\n" + bytes(rgb),
            "plain PPM": b"P3 8 8 255\n" + "\n".join(map(str, rgb)).encode(),
        }
        for name, image in cases.items():
            with self.subTest(name=name):
                self.assertEqual(folded(self, ["-cube"], image), want)

    def test_a_cube_file_in_its_forms(self):
        # Size 2, red fastest, values outside 0..1 kept; a comment after a
        # line, CRLF, a title with or without quotes, and the domain lines.
        values = [["0", "0", "0"], ["1.25", "0", "0"], ["0", "0.5", "0"], ["1", "1", "-0.125"],
                  ["0", "0", "1"], ["0.333333", "0.1234567", "1"], ["0", "1", "1"], ["1", "1", "1"]]
        want = b"LUT_3D_SIZE 2\n" + "".join(
            " ".join(f"{float(v):.6f}" if v != "0.1234567" else "0.123457" for v in line) + "\n"
            for line in values).encode()
        body = "\n".join(" ".join(line) for line in values)
        cases = {
            "plain": f"LUT_3D_SIZE 2\n{body}\n",
            "title, comments, blank lines": f'# made by hand\nTITLE "a look"\n\nLUT_3D_SIZE 2\n# data\n{body}\n\n',
            "CRLF": f"TITLE look\r\nLUT_3D_SIZE 2\r\n" + body.replace("\n", "\r\n") + "\r\n",
            "domain": f"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1.0 1 1\n{body}",
            "input range": f"LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n{body}  # last\n",
        }
        for name, text in cases.items():
            with self.subTest(name=name):
                self.assertEqual(folded(self, ["-cube"], text.encode()), want)
                with tempfile.NamedTemporaryFile(suffix=".cube") as file:
                    file.write(text.encode())
                    file.flush()
                    self.assertEqual(folded(self, ["-cube", file.name]), want)
        # In an image each value is clamped to 0..1, round(v * 65535): the
        # Hald of level 2 has 4 entries a side, the corners the table's own.
        hald = read_pam(folded(self, ["-hald", "-level", "2"], cases["plain"].encode()))
        self.assertEqual(hald[:5], (8, 8, 3, 65535, "RGB"))
        self.assertEqual(hald[5][3 * 3:3 * 4], [65535, 0, 0])        # entry (3, 0, 0): 1.25 clamped
        self.assertEqual(hald[5][3 * 15:3 * 16], [65535, 65535, 0])  # entry (3, 3, 0): -0.125 clamped

    def test_a_second_image_after_the_first_is_left_unread(self):
        # Two images in a file or a pipe: each LUT output takes the first
        # only, and cat gets the second as it is, a plain PPM's too.
        hald = pam(8, 8, 3, 255, list(range(192)))
        plain = b"P3 8 8 255\n" + " ".join(map(str, range(192))).encode() + b"\n"
        for first, arguments in ((hald, ["-cube"]), (hald, ["-strip"]), (plain, ["-hald"]), (plain, ["-tiles"])):
            for piped in (False, True):
                with self.subTest(first=first[:2], arguments=arguments, piped=piped):
                    script = f"'{TUPLEFOLD}' {' '.join(arguments)} > /dev/null && cat"
                    if piped:
                        result = subprocess.run(["sh", "-c", script], input=first + hald, capture_output=True)
                    else:
                        with tempfile.TemporaryFile() as both:
                            both.write(first + hald)
                            both.seek(0)
                            result = subprocess.run(["sh", "-c", script], stdin=both, capture_output=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, hald)


def tetrahedral(table, n, r, g, b):
    """The table (entry index -> (R, G, B)) at the colour (r, g, b) in 0..1,
    by the six tetrahedra of the formula: c000 + f1(c1 - c0) + ... by the
    fractions' order."""
    def cell(v):
        i = min(int(v * (n - 1)), n - 2)
        return i, v * (n - 1) - i
    (i, fr), (j, fg), (k, fb) = cell(r), cell(g), cell(b)

    def c(x, y, z):
        return table[(i + x) + (j + y) * n + (k + z) * n * n]
    if fr > fg > fb:
        path = [(1, 0, 0), (1, 1, 0), (1, 1, 1)]; f = [fr, fg, fb]
    elif fr > fb >= fg:
        path = [(1, 0, 0), (1, 0, 1), (1, 1, 1)]; f = [fr, fb, fg]
    elif fb >= fr > fg:
        path = [(0, 0, 1), (1, 0, 1), (1, 1, 1)]; f = [fb, fr, fg]
    elif fb > fg >= fr:
        path = [(0, 0, 1), (0, 1, 1), (1, 1, 1)]; f = [fb, fg, fr]
    elif fg >= fb > fr:
        path = [(0, 1, 0), (0, 1, 1), (1, 1, 1)]; f = [fg, fb, fr]
    else:
        path = [(0, 1, 0), (1, 1, 0), (1, 1, 1)]; f = [fg, fr, fb]
    corners = [c(0, 0, 0)] + [c(*p) for p in path]
    return [corners[0][p] + sum(f[s] * (corners[s + 1][p] - corners[s][p]) for s in range(3)) for p in range(3)]


class Resampling(unittest.TestCase):
    def test_a_resized_table_is_the_tetrahedral_model_within_a_millionth(self):
        # A curved table of 5 a side, resized to 3, 4, 7 and 9 (and 5: as it is).
        n = 5
        table = [(((r / 4) ** 2 + 0.1 * g / 4), (g / 4) ** 0.5, 0.3 + 0.5 * (b / 4) * (r / 4)) for i in range(n ** 3)
                 for r, g, b in [entry(i, n)]]
        text = cube(n, [[f"{v:.6f}" for v in colour] for colour in table])
        exact = [tuple(float(f"{v:.6f}") for v in colour) for colour in table]
        for size in (3, 4, 5, 7, 9):
            with self.subTest(size=size):
                heading, lines = cube_lines(folded(self, ["-cube", "-size", str(size)], text))
                self.assertEqual(heading, f"LUT_3D_SIZE {size}")
                self.assertEqual(len(lines), size ** 3)
                for i, line in enumerate(lines):
                    want = tetrahedral(exact, n, *(k / (size - 1) for k in entry(i, size)))
                    for got, value in zip(line, want):
                        self.assertLessEqual(abs(float(got) - value), 1.0000001e-6, (i, line, want))
                        self.assertGreaterEqual(float(got), value - 1e-12, (i, line, want))

    def test_a_hald_and_its_cube_resize_alike(self):
        # The .cube's values lie up to a millionth above the Hald's exact
        # fractions, and so does what is interpolated from them.
        n = 4
        colour = graded(n, 255)
        hald = pam(8, 8, 3, 255, [v for i in range(n ** 3) for v in colour(*entry(i, n))])
        as_cube = folded(self, ["-cube"], hald)
        for size in ("3", "9"):
            with self.subTest(size=size):
                from_hald = cube_lines(folded(self, ["-cube", "-size", size], hald))[1]
                from_cube = cube_lines(folded(self, ["-cube", "-size", size], as_cube))[1]
                self.assertEqual(len(from_hald), int(size) ** 3)
                for a, b in zip(from_hald, from_cube):
                    self.assertTrue(all(0 <= float(y) - float(x) <= 1.0000001e-6 for x, y in zip(a, b)), (a, b))


def bad_pam(width=2, height=1, depth=3, maxval=3, body=b""):
    return f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL {maxval}\nENDHDR\n".encode() + body


CUBE_2 = "LUT_3D_SIZE 2\n" + "0 0 0\n" * 8


class Refusals(unittest.TestCase):
    # (arguments, input, message): each ends with status 1, its one line on
    # standard error and nothing on standard output.
    CASES = [
        # The command line.
        (["-strip", "-tiles"], b"", "Give one of -hald, -cube, -strip and -tiles, not more."),
        (["-level", "3"], b"", "-level gives the level of the Hald CLUT that -hald makes; give it with -hald."),
        (["-cube", "-level", "3"], b"", "-level gives the level of the Hald CLUT that -hald makes; give it with -hald."),
        (["-hald", "-level", "17"], b"", "-level needs a whole number from 2 to 16.  You specified '17'"),
        (["-hald", "-level", "1"], b"", "-level needs a whole number from 2 to 16.  You specified '1'"),
        (["-hald", "-size", "4"], b"", "-size gives the entries a side of the table that -cube, -strip and -tiles "
                                       "make; give it with one of them (-hald takes -level)."),
        (["-cube", "-size", "257"], b"", "-size needs a whole number from 2 to 256.  You specified '257'"),
        (["-strip", "-size", "x"], b"", "-size needs a whole number from 2 to 256.  You specified 'x'"),
        (["-tiles", "-size", "33"], b"", "-tiles takes a size that is a square (4, 9, 16, ..., 256); 33 is not, "
                                         "the nearest is 36"),
        (["-tiles", "-size", "2"], b"", "-tiles takes a size that is a square (4, 9, 16, ..., 256); 2 is not, "
                                        "the nearest is 4"),
        (["-tiles", "-size", "250"], b"", "-tiles takes a size that is a square (4, 9, 16, ..., 256); 250 is not, "
                                          "the nearest is 256"),
        (["-cube", "-flip"], b"", "-flip puts green rising upward in the strip or the tiles; give it with -strip or "
                                  "-tiles."),
        (["-from", "row"], b"", "-from says how an image holds a table; give it with -hald, -cube, -strip or "
                                "-tiles."),
        (["-cube", "-from", "cube"], b"", "-from takes row, hald, strip or tiles.  You specified 'cube'"),
        # Images that hold no table.
        (["-cube"], bad_pam(width=64, height=32),
         "This image (64 x 32) is no LUT image that tuplefold knows by its shape: tuplegen's row (N^3 x 1), a Hald "
         "image (L^3 x L^3) or a strip (N^2 x N). Give -from row for tuplegen's row folded into a picture, -from "
         "tiles for a square of tiles"),
        (["-hald"], bad_pam(width=63), "This image (63 x 1) is no LUT image that tuplefold knows by its shape: "
         "tuplegen's row (N^3 x 1), a Hald image (L^3 x L^3) or a strip (N^2 x N). Give -from row for tuplegen's "
         "row folded into a picture, -from tiles for a square of tiles"),
        (["-cube", "-from", "row"], bad_pam(width=9, height=7),
         "-from row takes an image of N^3 pixels, tuplegen's row or its picture; this one has 63 (9 x 7)"),
        (["-cube", "-from", "tiles"], bad_pam(width=64, height=1),
         "-from tiles takes a square image of L^3 x L^3 pixels (such as 512 x 512); this one is 64 x 1"),
        (["-cube", "-from", "hald"], bad_pam(width=9, height=9),
         "-from hald takes a square image of L^3 x L^3 pixels (such as 512 x 512); this one is 9 x 9"),
        (["-cube", "-from", "strip"], bad_pam(width=8, height=8),
         "-from strip takes an image of N^2 x N pixels (such as 256 x 16); this one is 8 x 8"),
        (["-cube"], bad_pam(depth=5, width=8), "A LUT image has depth 3 (red, green, blue), 1 (grey) or 2 and 4 "
                                               "(with alpha); this one has depth 5"),
        (["-hald"], bad_pam(width=4913, height=4913, maxval=255),
         "This image holds a table of 289 entries a side; tuplefold takes tables of 2 to 256"),
        (["-cube"], bad_pam(width=257 ** 3, maxval=256),
         "This image holds a table of 257 entries a side; tuplefold takes tables of 2 to 256"),
        (["-hald"], tuplegen("3", "2"), "-hald makes a Hald CLUT of level L, L^2 entries a side; this table has 3, "
                                        "which is no square: give -level 2 to 16 (-level 2 makes 4)"),
        (["-tiles"], tuplegen("3", "32"), "-tiles makes s x s tiles of N = s^2 entries a side; this table has 33, "
                                          "which is no square: give -size with a square (the nearest is 36)"),
        (["-cube"], b"P4\n8 8\n" + bytes(8), "The input is a PBM image (magic number P4): a look-up table is a PAM, "
                                             "PGM or PPM image"),
        (["-cube"], b"P6\n8 0\n255\n", "The PPM header's height is not a whole number from 1 to 2147483647"),
        (["-cube"], b"P5\n8 8\n70000\n", "The PGM header's maxval is not a whole number from 1 to 65535"),
        (["-cube"], b"P2\n8 8 ", "The plain PGM header ends before its maxval"),
        (["-cube"], b"P2 8 8 255\n1 2 x", "The plain raster holds a character that is no part of a sample (byte 120)"),
        (["-cube"], b"P3 8 8 3\n1 2 4", "The raster holds a sample of 4, above the image's maxval of 3"),
        (["-cube"], b"P2 8 8 255\n1 2 3", "The raster ended early: 3 of the image's 64 tuples arrived"),
        # A sample above the maxval, streamed (a Hald into a .cube) and held.
        (["-cube"], bad_pam(width=8, height=8, body=bytes([0, 1, 2] * 20 + [3, 1, 7] + [0, 1, 2] * 43)),
         "The raster holds a sample of 7, above the image's maxval of 3"),
        (["-strip"], bad_pam(width=8, height=8, body=bytes([0, 1, 2] * 63 + [3, 1, 9])),
         "The raster holds a sample of 9, above the image's maxval of 3"),
        # .cube files.
        (["-cube"], b"hello\n", "The input is neither an image (PAM, PGM or PPM) nor a .cube file, whose first word is "
                                "a keyword such as TITLE or LUT_3D_SIZE"),
        (["-cube"], b"# only a comment\n0 0 0\n", "The input is neither an image (PAM, PGM or PPM) nor a .cube file, "
                                                  "whose first word is a keyword such as TITLE or LUT_3D_SIZE"),
        (["-cube"], b"LUT_1D_SIZE 4\n0 0 0\n", "Line 1 of the .cube file, 'LUT_1D_SIZE 4', is of a 1D table: "
                                               "tuplefold reads only 3D tables (LUT_3D_SIZE)"),
        (["-cube"], b"TITLE x\nLUT_3D_SIZE 257\n", "Line 2 of the .cube file, 'LUT_3D_SIZE 257', gives a size that "
                                                   "tuplefold does not read: it reads tables of 2 to 256 entries a side"),
        (["-cube"], b"LUT_3D_SIZE 1\n", "Line 1 of the .cube file, 'LUT_3D_SIZE 1', gives a size that tuplefold does "
                                        "not read: it reads tables of 2 to 256 entries a side"),
        (["-cube"], b"LUT_3D_SIZE 1e12\n", "Line 1 of the .cube file, 'LUT_3D_SIZE 1e12', gives a size that tuplefold "
                                           "does not read: it reads tables of 2 to 256 entries a side"),
        (["-cube"], b"LUT_3D_SIZE 4294967298\n", "Line 1 of the .cube file, 'LUT_3D_SIZE 4294967298', gives a size that "
                                                 "tuplefold does not read: it reads tables of 2 to 256 entries a side"),
        (["-cube"], b"LUT_3D_SIZE 2.5\n", "Line 1 of the .cube file, 'LUT_3D_SIZE 2.5', does not give the size as a "
                                          "whole number"),
        (["-cube"], b"LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "Line 2 of the .cube file, 'LUT_3D_SIZE 2', gives the size a "
                                                       "second time"),
        (["-cube"], b"TITLE t\n0 0 0\n", "Line 2 of the .cube file, '0 0 0', comes before the LUT_3D_SIZE line that "
                                         "gives the table's size"),
        (["-cube"], b"LUT_3D_SIZE 2\nDOMAIN_MAX 2 2 2\n", "Line 2 of the .cube file, 'DOMAIN_MAX 2 2 2', gives a "
                                                          "domain other than 0 to 1, which tuplefold does not read"),
        (["-cube"], b"LUT_3D_SIZE 2\nDOMAIN_MIN -1 0 0\n", "Line 2 of the .cube file, 'DOMAIN_MIN -1 0 0', gives a "
                                                           "domain other than 0 to 1, which tuplefold does not read"),
        (["-cube"], b"LUT_3D_INPUT_RANGE 0 4\r\n", "Line 1 of the .cube file, 'LUT_3D_INPUT_RANGE 0 4?', gives a "
                                                   "domain other than 0 to 1, which tuplefold does not read"),
        (["-cube"], b"LUT_3D_SIZE 2\nLUT_2D_SIZE 3\n", "Line 2 of the .cube file, 'LUT_2D_SIZE 3', is no keyword that "
                                                       "tuplefold reads (TITLE, LUT_3D_SIZE, DOMAIN_MIN, DOMAIN_MAX, "
                                                       "LUT_3D_INPUT_RANGE)"),
        (["-cube"], b"TITLE t\n", "The .cube file has no LUT_3D_SIZE line"),
        (["-cube"], b"LUT_3D_SIZE 2\n", "The .cube file ends after its keywords, before its 8 data lines"),
        (["-cube"], b"LUT_3D_SIZE 2\n0 0 0\n0 0\n", "Line 3 of the .cube file, '0 0', is not three numbers (red, green, blue)"),
        (["-cube"], b"LUT_3D_SIZE 2\n0 0 0\n0 0 0 0\n", "Line 3 of the .cube file, '0 0 0 0', is not three numbers "
                                                        "(red, green, blue)"),
        (["-cube"], b"LUT_3D_SIZE 2\n0 0 0\n0,5 0 0\n", "Line 3 of the .cube file, '0,5 0 0', is not three numbers "
                                                        "(red, green, blue)"),
        (["-cube"], b"LUT_3D_SIZE 2\n0 0 1e10\n", "Line 2 of the .cube file, '0 0 1e10', holds a number beyond the 1e9 "
                                                  "that tuplefold reads"),
        (["-cube", "-size", "3"], b"LUT_3D_SIZE 2\n" + b"0 0 0\n" * 7, "The .cube file ends after 7 of its 8 data "
                                                                        "lines"),
        (["-hald", "-level", "3"], (CUBE_2 + "1 1 1\n").encode(), "Line 10 of the .cube file, '1 1 1', comes after the "
                                                                  "last of the table's 8 data lines"),
        (["-cube", "-from", "hald"], CUBE_2.encode(), "-from says how an image holds its table; the input is a .cube "
                                                      "file, which says it itself"),
        (["-hald"], b"LUT_3D_SIZE 5\n" + b"0 0 0\n" * 125, "-hald makes a Hald CLUT of level L, L^2 entries a side; "
                                                           "this table has 5, which is no square: give -level 2 to 16 "
                                                           "(-level 2 makes 4)"),
    ]

    def test_each_bad_input_is_refused_with_its_message(self):
        for arguments, data, message in self.CASES:
            with self.subTest(arguments=arguments, message=message):
                result = fold(arguments, data)
                self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result.wasSuccessful() else 1)
