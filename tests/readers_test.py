"""Decodes tuplegen's output with four independent, widely used readers
(FFmpeg, OpenCV, ImageMagick, GraphicsMagick) and compares every sample with the tuple that
counting in base maxval+1 gives, plane 0 the most significant digit.

Usage: readers_test.py PATH-TO-TUPLEGEN. A reader that is not installed is
skipped with a message, unless TUPLEGEN_REQUIRE_READERS=1 (as in CI); a run
that skipped any reader and failed nothing exits 77, which CTest shows as a
skip."""
import os
import shutil
import subprocess
import sys
import unittest

try:
    import numpy as np
except ImportError:
    np = None

TUPLEGEN = sys.argv[1] if len(sys.argv) > 1 else "tuplegen"
REQUIRED = os.environ.get("TUPLEGEN_REQUIRE_READERS") == "1"

# (tuple type, depth, maxval): 8- and 16-bit samples of each type readers act on.
CASES = [
    ("GRAYSCALE", 1, 255),
    ("GRAYSCALE", 1, 65535),
    ("GRAYSCALE_ALPHA", 2, 15),
    ("GRAYSCALE_ALPHA", 2, 255),
    ("RGB", 3, 15),
    ("RGB", 3, 63),
    ("RGB_ALPHA", 4, 7),
    ("RGB_ALPHA", 4, 31),
]


def expected_tuples(depth, maxval):
    """Column c holds c written in base maxval+1 with depth digits."""
    columns = np.arange((maxval + 1) ** depth, dtype=np.uint64)
    planes = [columns // (maxval + 1) ** (depth - 1 - p) % (maxval + 1) for p in range(depth)]
    return np.stack(planes, axis=1).astype(np.int64)


def image(tupletype, depth, maxval):
    return subprocess.run([TUPLEGEN, "-quiet", "-tupletype", tupletype, str(depth), str(maxval)],
                          check=True, capture_output=True).stdout


def unavailable(test, what, package):
    message = f"{what} is not installed (apt-get install -y --no-install-recommends {package})"
    if REQUIRED:
        test.fail(message)
    test.skipTest(message)


class ReaderTest(unittest.TestCase):
    def setUp(self):
        if np is None:
            unavailable(self, "NumPy", "python3-numpy")

    def check_cases(self, decode, supported=lambda case: True):
        for case in CASES:
            if not supported(case):
                continue
            with self.subTest(case=case):
                tupletype, depth, maxval = case
                got, want = decode(image(*case), *case)
                self.assertEqual(got.shape, want.shape)
                mismatches = np.flatnonzero((got != want).any(axis=1))
                self.assertEqual(mismatches.size, 0,
                                 f"first differing column {mismatches[:1]}: got {got[mismatches[:1]]}, "
                                 f"want {want[mismatches[:1]]}")


class FFmpeg(ReaderTest):
    # FFmpeg keeps the samples of GRAYSCALE, GRAYSCALE_ALPHA and RGB_ALPHA as
    # they are, and is read only where it does: it scales RGB below maxval
    # 255 by a fixed-point rule of its own, which a new FFmpeg may change,
    # and RGB of maxval 255 (16777216 pixels) is past its width limit.
    FORMATS = {("GRAYSCALE", 255): ("gray", "u1"), ("GRAYSCALE", 65535): ("gray16be", ">u2"),
               ("GRAYSCALE_ALPHA", 15): ("ya8", "u1"), ("GRAYSCALE_ALPHA", 255): ("ya8", "u1"),
               ("RGB_ALPHA", 7): ("rgba", "u1"), ("RGB_ALPHA", 31): ("rgba", "u1")}

    def test_every_sample(self):
        if shutil.which("ffmpeg") is None:
            unavailable(self, "FFmpeg", "ffmpeg")

        def decode(data, tupletype, depth, maxval):
            pixfmt, dtype = self.FORMATS[(tupletype, maxval)]
            raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "image2pipe", "-c:v", "pam", "-i", "-",
                                  "-f", "rawvideo", "-pix_fmt", pixfmt, "-"],
                                 input=data, check=True, capture_output=True).stdout
            got = np.frombuffer(raw, dtype=dtype).astype(np.int64).reshape(-1, depth)
            return got, expected_tuples(depth, maxval)

        self.check_cases(decode, lambda case: (case[0], case[2]) in self.FORMATS)


class OpenCV(ReaderTest):
    # OpenCV returns the samples unscaled and in the file's plane order (no
    # swap to BGR), as 8-bit or 16-bit by maxval.
    def test_every_sample(self):
        try:
            import cv2
        except ImportError:
            unavailable(self, "OpenCV for /usr/bin/python3", "python3-opencv")

        def decode(data, tupletype, depth, maxval):
            decoded = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_UNCHANGED)
            self.assertIsNotNone(decoded)
            self.assertEqual(decoded.dtype, np.uint16 if maxval > 255 else np.uint8)
            return decoded.astype(np.int64).reshape(-1, depth), expected_tuples(depth, maxval)

        # OpenCV refuses images wider than 2^20 pixels.
        self.check_cases(decode, lambda case: (case[2] + 1) ** case[1] <= 1 << 20)


class ImageMagick(ReaderTest):
    # ImageMagick 6 (Debian 12's 6.9.11) scales each sample to its 16-bit
    # quantum, rounding to nearest, and reads the alpha plane of PAM as
    # opacity: the alpha it reports is the full range minus ours (but at
    # maxval 255 and 65535). Its policy refuses images wider than 16000
    # pixels ("16KP"), which rules out the 16-bit GRAYSCALE case and the
    # larger cases here.
    RAW = {1: "gray", 2: "graya", 3: "rgb", 4: "rgba"}

    def test_every_sample(self):
        if not os.path.exists("/usr/bin/convert"):
            unavailable(self, "ImageMagick", "imagemagick")

        def decode(data, tupletype, depth, maxval):
            raw = subprocess.run(["/usr/bin/convert", "pam:-", "-depth", "16", "-endian", "MSB",
                                  self.RAW[depth] + ":-"], input=data, check=True, capture_output=True).stdout
            got = np.frombuffer(raw, dtype=">u2").astype(np.int64).reshape(-1, depth)
            want = (expected_tuples(depth, maxval) * 65535 * 2 + maxval) // (2 * maxval)
            if tupletype.endswith("_ALPHA"):
                want[:, -1] = 65535 - want[:, -1]
            return got, want

        self.check_cases(decode, lambda case: (case[2] + 1) ** case[1] <= 16000)


class GraphicsMagick(ReaderTest):
    # GraphicsMagick (Debian 12's 1.3.40) scales each sample to its 16-bit
    # quantum, rounding to nearest, alpha as alpha, at any width. It misreads
    # every image of maxval 1, and one-plane images at any maxval but 255
    # and 65535; those are left out.
    def test_every_sample(self):
        if shutil.which("gm") is None:
            unavailable(self, "GraphicsMagick", "graphicsmagick")

        def decode(data, tupletype, depth, maxval):
            raw = subprocess.run(["gm", "convert", "pam:-", "-depth", "16", "-endian", "MSB", "rgba:-"],
                                 input=data, check=True, capture_output=True).stdout
            rgba = np.frombuffer(raw, dtype=">u2").astype(np.int64).reshape(-1, 4)
            planes = {1: [0], 2: [0, 3], 3: [0, 1, 2], 4: [0, 1, 2, 3]}[depth]
            want = (expected_tuples(depth, maxval) * 65535 * 2 + maxval) // (2 * maxval)
            return rgba[:, planes], want

        self.check_cases(decode, lambda case: case[2] != 1 and (case[1] > 1 or case[2] in (255, 65535)))


SKIPPED = 77

if __name__ == "__main__":
    outcome = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if outcome.skipped else 0)
