"""tuplefold's outputs read by the tools made to read them: the folded
pictures decoded sample-exact by FFmpeg, OpenCV, ImageMagick and
GraphicsMagick; the -hald identity equal to ImageMagick's hald:L; the -hald
and -cube identities leaving a picture unchanged under FFmpeg's haldclut and
lut3d and ImageMagick's -hald-clut; and a grade made on the identity Hald
image, turned into a .cube, giving under FFmpeg what ImageMagick gives with
the graded Hald image itself.

Usage: fold_readers_test.py PATH-TO-TUPLEFOLD PATH-TO-TUPLEGEN. A tool that
is not installed is skipped with a message, unless TUPLEGEN_REQUIRE_READERS=1
(as in CI); a run that skipped any and failed nothing exits 77, which CTest
shows as a skip."""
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


class Identities(Tools):
    """The identity tables leave the picture as it was, to 1 level at 8
    bits where the filter interpolates."""

    def setUp(self):
        super().setUp()
        self.need_ffmpeg()
        self.scratch = tempfile.TemporaryDirectory()
        self.picture = os.path.join(self.scratch.name, "picture.png")
        run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", PICTURE, "-frames:v", "1", "-pix_fmt", "rgb24",
             self.picture])
        self.original = self.rgb(self.picture)

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name, data=None):
        path = os.path.join(self.scratch.name, name)
        if data is not None:
            with open(path, "wb") as file:
                file.write(data)
        return path

    def rgb(self, path, *filters):
        """The picture at path, through the FFmpeg filters, as 8-bit RGB."""
        command = ["ffmpeg", "-v", "error", "-i", path]
        for extra in filters[1:]:
            command += ["-i", extra]
        if filters:
            command += ["-filter_complex", filters[0]]
        raw = run(command + ["-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"])
        return np.frombuffer(raw, np.uint8).astype(np.int32)

    def assertNear(self, got, levels, what):
        self.assertEqual(got.shape, self.original.shape, what)
        self.assertLessEqual(int(np.abs(got - self.original).max()), levels, what)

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


SKIPPED = 77

if __name__ == "__main__":
    outcome = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if outcome.skipped else 0)
