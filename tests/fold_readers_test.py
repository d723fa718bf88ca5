"""tuplefold's outputs read by the tools made to read them: the folded
pictures decoded sample-exact by FFmpeg, OpenCV, ImageMagick and
GraphicsMagick; the -hald identity equal to ImageMagick's hald:L; the -hald
and -cube identities leaving a picture unchanged under FFmpeg's haldclut and
lut3d, ImageMagick's -hald-clut and OpenColorIO; resized tables against
tetrahedral interpolation computed here, and OpenColorIO's own resize
against the same; grey and alpha Hald images as ImageMagick and
GraphicsMagick write them; and grades made on the identity Hald, strip and
tiles images, turned into a .cube or a Hald, giving under FFmpeg what
ImageMagick gives with the grade itself.

Usage: fold_readers_test.py PATH-TO-TUPLEFOLD PATH-TO-TUPLEGEN. A tool that
is not installed is skipped with a message, unless TUPLEGEN_REQUIRE_READERS=1
(as in CI); a run that skipped any and failed nothing exits 77, which CTest
shows as a skip."""
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError:
    np = None

TUPLEFOLD = sys.argv[1] if len(sys.argv) > 1 else "tuplefold"
TUPLEGEN = sys.argv[2] if len(sys.argv) > 2 else "tuplegen"
REQUIRED = os.environ.get("TUPLEGEN_REQUIRE_READERS") == "1"
CONVERT = "/usr/bin/convert"

# The test picture: FFmpeg's testsrc2, one frame.
PICTURE = "testsrc2=size=320x240"
# The grade made on the identity Hald image, and the least PSNR, in dB,
# between FFmpeg's lut3d with its .cube and ImageMagick's -hald-clut with it.
GRADE = ["-modulate", "110,130,95"]
LEAST_PSNR = 40.0


def unavailable(test, what, package):
    message = f"{what} is not installed (apt-get install -y --no-install-recommends {package})"
    if REQUIRED:
        test.fail(message)
    test.skipTest(message)


def run(command, data=None):
    return subprocess.run(command, input=data, check=True, capture_output=True).stdout


def folded(arguments, options=()):
    row = run([TUPLEGEN, "-quiet", *arguments])
    return run([TUPLEFOLD, *options], row)


def counted(width, height, depth, maxval):
    """The tuples of tuplegen's row, row by row in a width x height
    picture: tuple c is c in base maxval+1, plane 0 the most significant."""
    columns = np.arange(width * height, dtype=np.uint64)
    planes = [columns // (maxval + 1) ** (depth - 1 - p) % (maxval + 1) for p in range(depth)]
    return np.stack(planes, axis=1).astype(np.uint32).reshape(height, width, depth)


def to_16_bits(values, maxval):
    """A sample scaled to 16 bits, rounded to nearest, as ImageMagick and
    GraphicsMagick read it."""
    return (values.astype(np.uint64) * 65535 * 2 + maxval) // (2 * maxval)


class Tools(unittest.TestCase):
    def setUp(self):
        if np is None:
            unavailable(self, "NumPy", "python3-numpy")

    def need_ffmpeg(self):
        if shutil.which("ffmpeg") is None:
            unavailable(self, "FFmpeg", "ffmpeg")

    def need_imagemagick(self):
        if not os.path.exists(CONVERT):
            unavailable(self, "ImageMagick", "imagemagick")

    def assertSame(self, got, want, what):
        self.assertEqual(got.shape, want.shape, what)
        wrong = np.argwhere(got != want)
        self.assertEqual(wrong.size, 0, f"{what}: first differing place {wrong[:1].tolist()}")


class FoldedPicturesReadSampleExact(Tools):
    # (tuple type, depth, maxval, columns, rows): the shapes that the fold
    # rule gives, each within every reader's limits.
    RGB_255 = ("RGB", 3, 255, 4096, 4096)
    RGB_15 = ("RGB", 3, 15, 64, 64)
    GREY_65535 = ("GRAYSCALE", 1, 65535, 256, 256)
    GREY_ALPHA_255 = ("GRAYSCALE_ALPHA", 2, 255, 256, 256)
    RGB_127 = ("RGB", 3, 127, 2048, 1024)

    def check(self, decode, cases):
        for tupletype, depth, maxval, columns, rows in cases:
            with self.subTest(case=(tupletype, depth, maxval)):
                data = folded(["-tupletype", tupletype, str(depth), str(maxval)])
                got, want = decode(data, depth, maxval, counted(columns, rows, depth, maxval))
                self.assertSame(got.reshape(want.shape), want, f"{tupletype} {depth} {maxval}")

    def test_ffmpeg(self):
        # FFmpeg keeps samples of maxval 255 and 65535 as they are (it
        # scales RGB below 255 by a rule of its own).
        self.need_ffmpeg()
        formats = {(3, 255): ("rgb24", "u1"), (1, 65535): ("gray16be", ">u2"), (2, 255): ("ya8", "u1")}

        def decode(data, depth, maxval, want):
            pixfmt, dtype = formats[(depth, maxval)]
            raw = run(["ffmpeg", "-v", "error", "-f", "pam_pipe", "-i", "-", "-f", "rawvideo", "-pix_fmt", pixfmt,
                       "-"], data)
            return np.frombuffer(raw, dtype=dtype).astype(np.uint32), want

        self.check(decode, [self.RGB_255, self.GREY_65535, self.GREY_ALPHA_255])

    def test_opencv(self):
        # OpenCV returns the samples unscaled, in the file's plane order.
        try:
            import cv2
        except ImportError:
            unavailable(self, "OpenCV for /usr/bin/python3", "python3-opencv")

        def decode(data, depth, maxval, want):
            decoded = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_UNCHANGED)
            self.assertIsNotNone(decoded)
            return decoded.astype(np.uint32), want

        # 2048 wide: the row it was (2,097,152) is past OpenCV's 2^20.
        self.check(decode, [self.RGB_255, self.RGB_15, self.GREY_65535, self.GREY_ALPHA_255, self.RGB_127])

    def test_imagemagick(self):
        # Scaled to its 16-bit quantum; 4096 wide is within Debian's
        # policy of 16,000 pixels, which refuses every row here.
        self.need_imagemagick()

        def decode(data, depth, maxval, want):
            raw = run([CONVERT, "pam:-", "-depth", "16", "-endian", "MSB", {1: "gray", 3: "rgb"}[depth] + ":-"], data)
            return np.frombuffer(raw, dtype=">u2").astype(np.uint32), to_16_bits(want, maxval).astype(np.uint32)

        self.check(decode, [self.RGB_255, self.RGB_15, self.GREY_65535, self.RGB_127])

    def test_graphicsmagick(self):
        # Scaled to its 16-bit quantum, planes read as RGBA (one-plane
        # images only at maxval 255 and 65535, which it reads right).
        if shutil.which("gm") is None:
            unavailable(self, "GraphicsMagick", "graphicsmagick")

        def decode(data, depth, maxval, want):
            raw = run(["gm", "convert", "pam:-", "-depth", "16", "-endian", "MSB", "rgba:-"], data)
            rgba = np.frombuffer(raw, dtype=">u2").astype(np.uint32).reshape(-1, 4)
            planes = {1: [0], 2: [0, 3], 3: [0, 1, 2]}[depth]
            return rgba[:, planes], to_16_bits(want, maxval).astype(np.uint32)

        self.check(decode, [self.RGB_255, self.RGB_15, self.GREY_65535, self.GREY_ALPHA_255, self.RGB_127])


def pam_samples(data):
    header, raster = data.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    wide = int(fields[b"MAXVAL"]) > 255
    return fields, np.frombuffer(raster, dtype=">u2" if wide else "u1").astype(np.uint32)


def image_samples(data):
    """The maxval and the samples (rows x columns x depth) of a PAM, or of a
    raw or plain PGM or PPM: a magic number, then width, height and maxval
    as decimal words between white space and comments, then one white space
    byte and the raster (words in the plain forms)."""
    if data.startswith(b"P7"):
        fields, samples = pam_samples(data)
        width, height, depth = (int(fields[name]) for name in (b"WIDTH", b"HEIGHT", b"DEPTH"))
        return int(fields[b"MAXVAL"]), samples.reshape(height, width, depth)
    depth = {b"P2": 1, b"P5": 1, b"P3": 3, b"P6": 3}[data[:2]]
    words, at = [], 2
    while len(words) < 3:
        if data[at:at + 1].isspace():
            at += 1
        elif data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
        else:
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            words.append(int(data[at:end]))
            at = end
    width, height, maxval = words
    if data[:2] in (b"P2", b"P3"):
        samples = np.array(data[at:].split(), dtype=np.uint32)
    else:
        samples = np.frombuffer(data[at + 1:], dtype=">u2" if maxval > 255 else "u1").astype(np.uint32)
    return maxval, samples.reshape(height, width, depth)


def table_in(samples, layout):
    """The N x N x N table (indexed [red, green, blue]) that an image of
    N^3 colours holds: a Hald's pixel r + g*N + b*N^2, the row order's
    pixel r*N^2 + g*N + b, counted row by row; a strip's pixel (x, y) red
    x mod N, green y, blue x div N."""
    colours = samples.reshape(-1, samples.shape[-1])
    n = round(len(colours) ** (1 / 3))
    if n ** 3 != len(colours):
        raise ValueError(f"{len(colours)} colours are not a cube")
    if layout == "hald":
        return colours.reshape(n, n, n, -1).transpose(2, 1, 0, 3)
    if layout == "row":
        return colours.reshape(n, n, n, -1)
    if layout == "strip":
        return samples.reshape(n, n, n, -1).transpose(2, 0, 1, 3)
    raise ValueError(layout)


def cube_entries(text):
    """The entries of a .cube text as printed, indexed [red, green, blue]:
    the words of its data lines, line k the entry red k mod N, green
    (k div N) mod N, blue k div N^2."""
    data = []
    size = None
    for line in text.decode("ascii").splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "LUT_3D_SIZE":
            size = int(words[1])
        elif not words[0][0].isalpha():
            data += words
    entries = np.array(data)
    if size is None or entries.size != 3 * size ** 3:
        raise ValueError(f"a .cube of size {size} with {entries.size} numbers")
    return entries.reshape(size, size, size, 3).transpose(2, 1, 0, 3)


def six_decimals_not_below(samples, maxval):
    """sample/maxval as the smallest number of six decimals not below it,
    printed 0.dddddd, in whole numbers."""
    millionths = (samples.astype(np.int64) * 10 ** 6 + maxval - 1) // maxval
    return np.vectorize(lambda m: f"{m // 10 ** 6}.{m % 10 ** 6:06d}")(millionths)


# Tetrahedral interpolation as the LUT formats state it: each of the six
# tetrahedra of a cell, picked by the order of the fractions (red, green,
# blue), walks from the cell's lower corner along the axes in that order.
TETRAHEDRA = [
    (lambda fr, fg, fb: (fr > fg) & (fg > fb), "rgb"),
    (lambda fr, fg, fb: (fr > fb) & (fb >= fg), "rbg"),
    (lambda fr, fg, fb: (fb >= fr) & (fr > fg), "brg"),
    (lambda fr, fg, fb: (fb > fg) & (fg >= fr), "bgr"),
    (lambda fr, fg, fb: (fg >= fb) & (fb > fr), "gbr"),
    (lambda fr, fg, fb: (fg >= fr) & (fg >= fb) & (fr >= fb), "grb"),
]


def tetrahedral(table, size):
    """The table (N x N x N x 3, indexed [red, green, blue]) interpolated
    tetrahedrally at k/(size-1) on each axis, in double precision."""
    n = table.shape[0]
    steps = np.arange(size) / (size - 1)
    at = np.stack(np.meshgrid(steps, steps, steps, indexing="ij"), axis=-1).reshape(-1, 3)
    lower = np.minimum(np.floor(at * (n - 1)).astype(np.int64), n - 2)
    fraction = at * (n - 1) - lower
    value = np.full(at.shape, np.nan)
    taken = np.zeros(len(at), dtype=bool)
    for inside, walk in TETRAHEDRA:
        here = inside(*fraction.T) & ~taken
        taken |= here
        corner, f = lower[here], fraction[here]
        walked = table[tuple(corner.T)].astype(np.float64)
        for axis in ("rgb".index(name) for name in walk):
            before = table[tuple(corner.T)]
            corner[:, axis] += 1
            walked += f[:, axis:axis + 1] * (table[tuple(corner.T)] - before)
        value[here] = walked
    assert taken.all()
    return value.reshape(size, size, size, 3)


def psnr(got, want, peak):
    error = float(np.mean((got - want).astype(np.float64) ** 2))
    return math.inf if error == 0 else 10 * math.log10(peak ** 2 / error)


def pam(samples, maxval):
    """A PAM of the samples (rows x columns x 3)."""
    height, width, depth = samples.shape
    header = f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL {maxval}\nTUPLTYPE RGB\nENDHDR\n"
    return header.encode() + samples.astype(">u2" if maxval > 255 else "u1").tobytes()


def spread_picture(bits):
    """FFmpeg's testsrc2 (128 x 96) above 128 x 96 pixels of spread samples:
    at 8 bits every level 48 times in each plane, at 16 bits 36,864
    different levels; rows x columns x 3."""
    pixfmt, dtype, maxval, step = {8: ("rgb24", "u1", 255, 157), 16: ("rgb48le", "<u2", 65535, 40503)}[bits]
    raw = run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=128x96", "-frames:v", "1", "-f",
               "rawvideo", "-pix_fmt", pixfmt, "-"])
    testsrc2 = np.frombuffer(raw, dtype).astype(np.int64).reshape(96, 128, 3)
    spread = (np.arange(96 * 128 * 3, dtype=np.int64) * step % (maxval + 1)).reshape(96, 128, 3)
    return np.concatenate([testsrc2, spread])


class HaldIsImageMagicksHald(Tools):
    def test_every_level_asked_for(self):
        self.need_imagemagick()
        for level in (2, 4, 8, 16):
            with self.subTest(level=level):
                ours = folded(["3", str(level * level - 1)], ["-hald"])
                theirs = run([CONVERT, f"hald:{level}", "pam:-"])
                ours_fields, ours_samples = pam_samples(ours)
                theirs_fields, theirs_samples = pam_samples(theirs)
                for field in (b"WIDTH", b"HEIGHT", b"DEPTH", b"MAXVAL", b"TUPLTYPE"):
                    self.assertEqual(ours_fields[field], theirs_fields[field], field)
                self.assertSame(ours_samples, theirs_samples, f"hald:{level}")
                # Cut to 8 bits by ImageMagick, ours and its own alike.
                ours8 = run([CONVERT, "pam:-", "-depth", "8", "rgb:-"], ours)
                theirs8 = run([CONVERT, f"hald:{level}", "-depth", "8", "rgb:-"])
                self.assertTrue(ours8 == theirs8, f"hald:{level} at 8 bits")


class InScratch(Tools):
    def setUp(self):
        super().setUp()
        self.scratch = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name, data=None):
        path = os.path.join(self.scratch.name, name)
        if data is not None:
            with open(path, "wb") as file:
                file.write(data)
        return path


class OnThePicture(InScratch):
    def setUp(self):
        super().setUp()
        self.need_ffmpeg()
        self.picture = os.path.join(self.scratch.name, "picture.png")
        run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", PICTURE, "-frames:v", "1", "-pix_fmt", "rgb24",
             self.picture])
        self.original = self.rgb(self.picture)

    def rgb(self, path, *filters, bits=8):
        """The picture at path, through the FFmpeg filters, as 8-bit RGB
        (or 16-bit)."""
        command = ["ffmpeg", "-v", "error", "-i", path]
        for extra in filters[1:]:
            command += ["-i", extra]
        if filters:
            command += ["-filter_complex", filters[0]]
        pixfmt, dtype = {8: ("rgb24", np.uint8), 16: ("rgb48le", "<u2")}[bits]
        raw = run(command + ["-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pixfmt, "-"])
        return np.frombuffer(raw, dtype).astype(np.int32)

    def assertNear(self, got, levels, what):
        self.assertEqual(got.shape, self.original.shape, what)
        self.assertLessEqual(int(np.abs(got - self.original).max()), levels, what)


class Identities(OnThePicture):
    """The identity tables leave the picture as it was, to 1 level at 8
    bits where the filter interpolates."""

    def test_ffmpeg_haldclut_with_the_hald_identity(self):
        for level in (4, 8, 16):
            with self.subTest(level=level):
                hald = self.path(f"hald{level}.pam", folded(["3", str(level * level - 1)], ["-hald"]))
                self.assertNear(self.rgb(self.picture, "[0][1]haldclut", hald), 1, f"haldclut, level {level}")

    def test_ffmpeg_lut3d_with_the_cube_identity(self):
        for size in (2, 17, 33, 64):
            with self.subTest(size=size):
                cube = self.path(f"identity{size}.cube", folded(["3", str(size - 1)], ["-cube"]))
                self.assertNear(self.rgb(self.picture, f"lut3d=file={cube}"), 1, f"lut3d, size {size}")

    def test_imagemagick_hald_clut_with_the_hald_identity(self):
        self.need_imagemagick()
        for level in (4, 8, 16):
            with self.subTest(level=level):
                hald = self.path(f"hald{level}.pam", folded(["3", str(level * level - 1)], ["-hald"]))
                out = self.path(f"same{level}.png")
                run([CONVERT, self.picture, hald, "-hald-clut", out])
                self.assertNear(self.rgb(out), 0, f"-hald-clut, level {level}")

    # The identity .cube of each size: size -> (the row, tuplefold's
    # options), the row's own identity or a smaller row's resized.
    IDENTITY_CUBES = {17: ("16", []), 33: ("3", ["-size", "33"]), 64: ("63", []), 65: ("15", ["-size", "65"]),
                      129: ("15", ["-size", "129"]), 256: ("15", ["-size", "256"])}

    def identity_cube(self, size):
        row, options = self.IDENTITY_CUBES[size]
        return self.path(f"identity{size}.cube", folded(["3", row], ["-cube", *options]))

    def test_ffmpeg_lut3d_trilinear_with_the_cube_identity_keeps_8_bits_and_16_within_a_level(self):
        # lut3d computes in single precision and truncates to the output's
        # bits. At 8 bits the identity is exact (values printed rounded to
        # nearest would lower 3.9 % of testsrc2's samples at size 64 and
        # 18.9 % at 256). At 16 bits it lowers a few samples by one level:
        # of the 73,728 here, 448 at sizes 17, 33 and 65, none at 64 and 256.
        pictures = {8: ("rgb24", "u1", spread_picture(8)), 16: ("rgb48le", "<u2", spread_picture(16))}

        def through(cube, bits):
            pixfmt, dtype, picture = pictures[bits]
            raw = run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", pixfmt, "-s", "128x192", "-i", "-",
                       "-vf", f"lut3d=file={cube}:interp=trilinear", "-f", "rawvideo", "-pix_fmt", pixfmt, "-"],
                      picture.astype(dtype).tobytes())
            return np.frombuffer(raw, dtype).astype(np.int64).reshape(picture.shape)

        lowered = {}
        for size in (17, 33, 64, 65, 256):
            cube = self.identity_cube(size)
            # Both depths at once: reading the table is most of the time.
            with concurrent.futures.ThreadPoolExecutor(2) as pool:
                got = dict(zip((8, 16), pool.map(lambda bits: through(cube, bits), (8, 16))))
            with self.subTest(size=size, bits=8):
                self.assertSame(got[8], pictures[8][2], f"lut3d trilinear, size {size}, 8 bits")
            with self.subTest(size=size, bits=16):
                change = got[16] - pictures[16][2]
                lowered[size] = int(np.sum(change < 0))
                self.assertLessEqual(int(np.abs(change).max()), 1, f"lut3d trilinear, size {size}, 16 bits")
        print(f"\nlut3d trilinear with the identity .cube at 16 bits, samples lowered of {pictures[16][2].size}: "
              f"{lowered}", file=sys.stderr)

    def test_opencolorio_with_the_cube_identity_keeps_16_bit_pictures(self):
        # OpenColorIO reads sizes up to 129, and rounds.
        if shutil.which("ocioconvert") is None:
            unavailable(self, "OpenColorIO's ocioconvert", "opencolorio-tools")
        self.need_imagemagick()
        picture = spread_picture(16)
        tiff = self.path("picture16.tif")
        run([CONVERT, "pam:-", tiff], pam(picture, 65535))
        for size in (17, 33, 64, 65, 129):
            with self.subTest(size=size):
                out = self.path(f"through{size}.tif")
                run(["ocioconvert", "--lut", self.identity_cube(size), tiff, out])
                raw = run([CONVERT, out, "-depth", "16", "-endian", "MSB", "rgb:-"])
                got = np.frombuffer(raw, ">u2").astype(np.int64).reshape(picture.shape)
                self.assertSame(got, picture, f"ocioconvert --lut, size {size}")

    def test_a_grade_on_the_identity_hald_as_a_cube_gives_what_the_graded_hald_gives(self):
        self.need_imagemagick()
        hald = self.path("hald8.pam", folded(["3", "63"], ["-hald"]))
        graded = self.path("graded.png")
        run([CONVERT, hald, *GRADE, graded])
        cube = self.path("graded.cube", run([TUPLEFOLD, "-cube"], run([CONVERT, graded, "pam:-"])))
        through_cube = self.rgb(self.picture, f"lut3d=file={cube}")
        by_hald = self.path("by_hald.png")
        run([CONVERT, self.picture, graded, "-hald-clut", by_hald])
        through_hald = self.rgb(by_hald)
        # The grade changes the picture, so agreeing is not agreeing on
        # nothing.
        self.assertGreater(float(np.mean(through_hald != self.original)), 0.3)
        error = float(np.mean((through_cube - through_hald).astype(np.float64) ** 2))
        psnr = math.inf if error == 0 else 10 * math.log10(255 ** 2 / error)
        print(f"\ngrade {' '.join(GRADE)}: FFmpeg lut3d of the .cube against ImageMagick -hald-clut of the "
              f"graded Hald image: PSNR {psnr:.1f} dB, largest difference "
              f"{int(np.abs(through_cube - through_hald).max())} levels", file=sys.stderr)
        self.assertGreaterEqual(psnr, LEAST_PSNR)


def graded(image):
    """The image through ImageMagick's grade, as a 16-bit PAM."""
    return run([CONVERT, "pam:-", *GRADE, "-depth", "16", "pam:-"], image)


class ResizedTablesFollowTheTetrahedralModel(InScratch):
    """A graded table resized by tuplefold, and by OpenColorIO, against
    tetrahedral interpolation computed here from the table."""

    # (tuplefold's options, its input: the graded Hald image or the .cube
    # made of it, the layout of an image output or None for a .cube)
    RESIZES = [
        (["-cube"], "image", None),
        (["-cube", "-size", "17"], "image", None),
        (["-cube", "-size", "33"], "image", None),
        (["-cube", "-size", "65"], "image", None),
        (["-cube", "-size", "33"], "cube", None),
        (["-hald", "-level", "4"], "image", "hald"),
        (["-strip", "-size", "16"], "cube", "strip"),
    ]

    def setUp(self):
        super().setUp()
        self.need_imagemagick()
        image = graded(folded(["3", "63"], ["-hald"]))
        self.image = self.path("graded.pam", image)
        self.cube = self.path("graded.cube", run([TUPLEFOLD, "-cube", self.image]))
        maxval, samples = image_samples(image)
        with open(self.cube, "rb") as file:
            self.tables = {"image": table_in(samples, "hald") / maxval,
                           "cube": cube_entries(file.read()).astype(np.float64)}

    def test_tuplefold_resizes_as_the_model_does(self):
        # A .cube value is the smallest six-decimal number not below the
        # interpolation, so it lies within a millionth above the model; an
        # image's sample is the model rounded to its maxval.
        largest = {}
        for options, source, layout in self.RESIZES:
            with self.subTest(options=options, source=source):
                out = run([TUPLEFOLD, *options, {"image": self.image, "cube": self.cube}[source]])
                if layout is None:
                    got = cube_entries(out).astype(np.float64)
                    above = got - tetrahedral(self.tables[source], got.shape[0])
                    largest[f"{' '.join(options)} of the {source}"] = float(np.abs(above).max())
                    self.assertGreaterEqual(float(above.min()), -1e-9, options)
                    self.assertLess(float(above.max()), 1e-6 + 1e-9, options)
                else:
                    maxval, samples = image_samples(out)
                    got = table_in(samples, layout).astype(np.int64)
                    want = np.floor(tetrahedral(self.tables[source], got.shape[0]) * maxval + 0.5)
                    self.assertSame(got, want.astype(np.int64), " ".join(options))
        print("\nlargest difference of a resized .cube from the model: " +
              ", ".join(f"{what} {value:.2e}" for what, value in largest.items()), file=sys.stderr)

    def test_opencolorios_own_resize_agrees_with_the_model(self):
        # OpenColorIO interpolates tetrahedrally in single precision and
        # prints six decimals: its values lie within 6e-7 of the model's
        # (5.9e-7 at 33, 5.6e-7 at 17); trilinear would be 5.8e-3 away.
        if shutil.which("ociobakelut") is None:
            unavailable(self, "OpenColorIO's ociobakelut", "opencolorio-tools")
        for size in (17, 33):
            with self.subTest(size=size):
                out = self.path(f"baked{size}.cube")
                run(["ociobakelut", "--lut", self.cube, "--cubesize", str(size), "--format", "resolve_cube", out])
                with open(out, "rb") as file:
                    got = cube_entries(file.read()).astype(np.float64)
                self.assertEqual(got.shape[0], size)
                away = float(np.abs(got - tetrahedral(self.tables["cube"], size)).max())
                print(f"\nociobakelut --cubesize {size}: largest difference from the model {away:.2e}",
                      file=sys.stderr)
                self.assertLessEqual(away, 1e-6)


class GradedPictureAndHaldGiveOneTable(Tools):
    def test_the_graded_folded_row_read_in_row_order_is_the_graded_hald(self):
        # The folded row of 3 63 is 512 x 512 like the level-8 Hald, its
        # colours in another order; the same grade on both is one table.
        self.need_imagemagick()
        picture = graded(folded(["3", "63"]))
        hald = graded(folded(["3", "63"], ["-hald"]))
        for options in (["-cube"], ["-hald"]):
            with self.subTest(options=options):
                from_picture = run([TUPLEFOLD, *options, "-from", "row"], picture)
                self.assertTrue(from_picture == run([TUPLEFOLD, *options], hald), f"{options}: the two differ")
        self.assertTrue(run([TUPLEFOLD, "-cube"], hald) != folded(["3", "63"], ["-cube"]), "the grade changes nothing")
        # -hald of a Hald gives that Hald's own samples.
        self.assertSame(image_samples(run([TUPLEFOLD, "-hald"], hald))[1], image_samples(hald)[1], "-hald of the Hald")


class GreyAndAlphaHaldImages(InScratch):
    """A grey Hald as GraphicsMagick and ImageMagick write it is the table
    red = green = blue = the grey; an alpha plane is dropped."""

    # (what writes it, the command, given the identity Hald image)
    WRITERS = [
        ("GraphicsMagick, GRAYSCALE PAM", ["gm", "convert", "{hald}", "-colorspace", "gray", "pam:-"]),
        ("GraphicsMagick, GRAYSCALE PAM, 8 bits", ["gm", "convert", "{hald}", "-colorspace", "gray", "-depth", "8",
                                                  "pam:-"]),
        ("ImageMagick, raw PGM", [CONVERT, "{hald}", "-colorspace", "gray", "pgm:-"]),
        ("ImageMagick, plain PGM, 8 bits", [CONVERT, "{hald}", "-colorspace", "gray", "-depth", "8", "-compress",
                                            "none", "pgm:-"]),
        ("ImageMagick, GRAYSCALE_ALPHA PAM", [CONVERT, "{hald}", "-colorspace", "gray", "-alpha", "on", "pam:-"]),
        ("ImageMagick, RGB_ALPHA PAM", [CONVERT, "{hald}", *GRADE, "-alpha", "on", "pam:-"]),
    ]

    def test_each_gives_its_colours_as_the_table(self):
        self.need_imagemagick()
        if shutil.which("gm") is None:
            unavailable(self, "GraphicsMagick", "graphicsmagick")
        hald = self.path("hald8.png")
        run([CONVERT, "pam:-", "PNG48:" + hald], folded(["3", "63"], ["-hald"]))
        for writer, command in self.WRITERS:
            with self.subTest(writer=writer):
                image = run([hald if word == "{hald}" else word for word in command])
                maxval, samples = image_samples(image)
                colours = np.repeat(samples[..., :1], 3, axis=-1) if samples.shape[-1] <= 2 else samples[..., :3]
                want = six_decimals_not_below(table_in(colours, "hald"), maxval)
                self.assertSame(cube_entries(run([TUPLEFOLD, "-cube"], image)), want, writer)


class GradesThroughTheLayouts(OnThePicture):
    """A grade made on the identity strip or tiles image, turned into a
    .cube (or a Hald) by tuplefold and applied by FFmpeg, against the same
    grade made by ImageMagick on the picture."""

    # (layout, the row, tuplefold's options making the identity image, the
    # options reading the graded image back, the least PSNR in dB at 8 bits
    # of lut3d with the .cube, the least at 16 bits of haldclut with
    # -hald -level 8 of the .cube). Measured: the strip (16 a side, 8 bits)
    # 52.7 dB and 49.1 dB; the tiles (64 a side, 16 bits) 73.9 dB, as a
    # graded Hald of 64 a side gives, and 55.0 dB, as lut3d gives with the
    # same .cube at 16 bits. Tiles read as a Hald give 7.8 dB.
    LAYOUTS = [
        ("strip", "15", ["-strip"], [], 49.0, 46.0),
        ("tiles", "63", ["-tiles"], ["-from", "tiles"], 70.0, 52.0),
    ]

    def test_a_graded_layout_as_a_cube_and_as_a_hald_gives_the_grade(self):
        self.need_imagemagick()
        direct8, direct16 = self.path("direct8.png"), self.path("direct16.png")
        run([CONVERT, self.picture, *GRADE, direct8])
        run([CONVERT, self.picture, *GRADE, "-depth", "16", direct16])
        direct8, direct16 = self.rgb(direct8), self.rgb(direct16, bits=16)
        # The grade changes the picture, so agreeing is not agreeing on
        # nothing.
        self.assertGreater(float(np.mean(direct8 != self.original)), 0.3)
        for layout, row, options, read_back, least_cube, least_hald in self.LAYOUTS:
            with self.subTest(layout=layout):
                graded_image = self.path(f"graded_{layout}.png")
                run([CONVERT, "pam:-", *GRADE, graded_image], folded(["3", row], options))
                cube = self.path(f"{layout}.cube",
                                 run([TUPLEFOLD, "-cube", *read_back], run([CONVERT, graded_image, "pam:-"])))
                through_cube = psnr(self.rgb(self.picture, f"lut3d=file={cube}"), direct8, 255)
                # haldclut takes its two inputs in one format: the picture
                # is widened to 16 bits so that the Hald is not cut to 8.
                hald = self.path(f"{layout}_hald8.pam", run([TUPLEFOLD, "-hald", "-level", "8", cube]))
                through_hald = psnr(self.rgb(self.picture, "[0]format=rgb48[a];[a][1]haldclut", hald, bits=16),
                                    direct16, 65535)
                print(f"\ngrade {' '.join(GRADE)} on the {layout}: FFmpeg lut3d of its .cube against ImageMagick's "
                      f"grade, PSNR {through_cube:.1f} dB at 8 bits; haldclut of its Hald, {through_hald:.1f} dB "
                      f"at 16 bits", file=sys.stderr)
                self.assertGreaterEqual(through_cube, least_cube)
                self.assertGreaterEqual(through_hald, least_hald)


SKIPPED = 77

if __name__ == "__main__":
    outcome = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if outcome.skipped else 0)
