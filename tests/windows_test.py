"""Runs the Windows build of tuplegen and tuplefold under Wine and checks them
byte for byte against counting in base maxval+1 (plane 0 the most significant
digit), the Hald CLUT and .cube formats, and against the messages and exit
statuses that the programs give everywhere.

Usage: windows_test.py WINE TUPLEGEN.EXE WITHOUT_STANDARD_OUTPUT.EXE TUPLEFOLD.EXE"""
import os
import subprocess
import sys
import tempfile
import unittest

WINE, TUPLEGEN, WITHOUT_STANDARD_OUTPUT, TUPLEFOLD = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
WINE_ENVIRONMENT = dict(os.environ, WINEDEBUG="-all")


def run(arguments, stdout=None):
    """Exit status, standard output and standard error of one run."""
    environment = dict(os.environ, WINEDEBUG="-all")
    if stdout is None:
        result = subprocess.run([WINE, TUPLEGEN] + arguments, capture_output=True, env=environment, timeout=120)
        return result.returncode, result.stdout, result.stderr
    with open(stdout, "wb") as target:
        result = subprocess.run([WINE, TUPLEGEN] + arguments, stdout=target, stderr=subprocess.PIPE,
                                env=environment, timeout=120)
    return result.returncode, b"", result.stderr


def header(depth, maxval, tupletype=""):
    lines = f"P7\nWIDTH {(maxval + 1) ** depth}\nHEIGHT 1\nDEPTH {depth}\nMAXVAL {maxval}\n"
    if tupletype:
        lines += f"TUPLTYPE {tupletype}\n"
    return (lines + "ENDHDR\n").encode()


def raster(depth, maxval):
    """Column c holds c written in base maxval+1 with depth digits."""
    out = bytearray()
    for column in range((maxval + 1) ** depth):
        for plane in range(depth):
            sample = column // (maxval + 1) ** (depth - 1 - plane) % (maxval + 1)
            out += sample.to_bytes(2 if maxval > 255 else 1, "big")
    return bytes(out)


def progress(depth, maxval):
    """One message per call for plane k and each combination of the planes
    below it, depth first."""
    lines = []

    def call(plane):
        lines.append(f"tuplegen: permuteHigherPlanes() called for nextplane={plane}\n")
        if plane + 1 < depth:
            for _ in range(maxval + 1):
                call(plane + 1)

    call(0)
    return "".join(lines).encode()


class WindowsBuild(unittest.TestCase):
    def test_every_byte_value_goes_out_untranslated(self):
        # Bytes 10 and 13 stand in the raster; a text-mode stream would add
        # a carriage return before each line feed, in the header too.
        status, out, err = run(["-quiet", "1", "255"])
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, header(1, 255) + bytes(range(256)))

    def test_images_and_their_messages(self):
        cases = [
            (["-tupletype", "RGB", "3", "2"], header(3, 2, "RGB") + raster(3, 2), progress(3, 2)),
            (["-quiet", "-tupletype", "GRAYSCALE", "1", "65535"], header(1, 65535, "GRAYSCALE") + raster(1, 65535),
             b""),
            (["-q", "2", "300"], header(2, 300) + raster(2, 300), b""),
        ]
        for arguments, image, messages in cases:
            with self.subTest(arguments=arguments):
                status, out, err = run(arguments)
                self.assertEqual(status, 0)
                self.assertEqual(err, messages)
                self.assertTrue(out == image, f"{len(out)} bytes, expected {len(image)}")

    def test_rejections(self):
        cases = [
            (["0", "1"], b"tuplegen: depth argument must be a positive number.  You specified '0'\n"),
            (["3", "2", "1"], b"tuplegen: Only two argumeents allowed: depth and maxval.  You specified 3\n"),
            (["1", "65536"], b"tuplegen: The maxval you specified (65536) is too big.  Maximum is 65535\n"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(run(arguments), (1, b"", message))

    def test_a_row_that_cant_be_had_is_reported_with_its_size(self):
        # 4294836225 tuples of 2 samples: 34 GB, more than the machine gives.
        status, out, err = run(["-quiet", "2", "65534"])
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"tuplegen: Unable to get 34358689800 bytes of memory for a row of 4294836225 tuples "
                              b"of 2 samples each: Cannot allocate memory\n")

    def test_help_and_version_answer_on_standard_output(self):
        status, out, err = run(["-help"])
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"Usage: tuplegen [-tupletype TEXT] [-quiet] DEPTH MAXVAL\n"), out[:80])
        self.assertNotIn(b"\r", out)
        status, out, err = run(["--ver"])
        self.assertEqual((status, err), (0, b""))
        self.assertRegex(out, rb"^tuplegen [0-9]+\.[0-9]+\.[0-9]+\n$")

    def test_a_reader_that_leaves_early_is_reported_as_a_broken_pipe(self):
        # Windows has no SIGPIPE: the failed write ends the program with its
        # reason.
        environment = dict(os.environ, WINEDEBUG="-all")
        child = subprocess.Popen([WINE, TUPLEGEN, "-quiet", "3", "255"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=environment)
        self.assertEqual(child.stdout.read(10), b"P7\nWIDTH 1")
        child.stdout.close()
        err = child.stderr.read()
        self.assertEqual(child.wait(timeout=120), 1)
        self.assertEqual(err, b"tuplegen: Error writing to standard output: Broken pipe\n")

    def test_a_closed_standard_output_is_reported(self):
        environment = dict(os.environ, WINEDEBUG="-all")
        result = subprocess.run([WINE, TUPLEGEN, "-quiet", "2", "1"], stderr=subprocess.PIPE, env=environment,
                                preexec_fn=lambda: os.close(1), timeout=120)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"tuplegen: Error writing to standard output: Bad file descriptor\n")

    def test_a_missing_standard_output_handle_is_a_bad_descriptor(self):
        # Started by a Windows parent that gives it no standard output
        # handle, the runtime has no descriptor for standard output at all
        # (where a closed one under Wine is a handle that fails to write).
        environment = dict(os.environ, WINEDEBUG="-all")
        for arguments in (["-quiet", "2", "1"], ["-version"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run([WINE, WITHOUT_STANDARD_OUTPUT, TUPLEGEN] + arguments, capture_output=True,
                                        env=environment, timeout=120)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr, b"tuplegen: Error writing to standard output: Bad file descriptor\n")

    def test_a_full_device_is_reported(self):
        status, _, err = run(["-quiet", "3", "15"], stdout="/dev/full")
        self.assertEqual(status, 1)
        self.assertEqual(err, b"tuplegen: Error writing to standard output: No space left on device\n")


def fold(arguments, data=b"", **options):
    """Exit status, standard output and standard error of one tuplefold run
    given data on standard input (a pipe) unless options say otherwise."""
    if "stdin" not in options:
        options["input"] = data
    result = subprocess.run([WINE, TUPLEFOLD] + arguments, stdout=options.pop("stdout", subprocess.PIPE),
                            stderr=subprocess.PIPE, env=WINE_ENVIRONMENT, timeout=120, **options)
    return result.returncode, result.stdout or b"", result.stderr


def pam(width, height, depth, maxval, tupletype=""):
    lines = f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL {maxval}\n"
    if tupletype:
        lines += f"TUPLTYPE {tupletype}\n"
    return (lines + "ENDHDR\n").encode()


def row(depth, maxval):
    """tuplegen's row, from counting."""
    return header(depth, maxval) + raster(depth, maxval)


class WindowsFold(unittest.TestCase):
    # Line feeds, carriage returns (one before a line feed) and Ctrl-Z, which
    # a text-mode stream would turn, drop or end the input at; then every
    # other byte value: 256 grey samples, folded into 16 x 16.
    RASTER = b"\r\n\x1a" + bytes(b for b in range(256) if b not in b"\r\n\x1a")

    def test_every_byte_value_comes_in_and_goes_out_untranslated(self):
        image = pam(256, 1, 1, 255, "GRAYSCALE") + self.RASTER
        folded = pam(16, 16, 1, 255, "GRAYSCALE") + self.RASTER
        self.assertEqual(fold([], image), (0, folded, b""))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "row.pam")
            with open(path, "wb") as file:
                file.write(image)
            # Named on the command line, and as standard input from a file.
            self.assertEqual(fold([path]), (0, folded, b""))
            with open(path, "rb") as file:
                self.assertEqual(fold(["-width", "64"], stdin=file),
                                 (0, pam(64, 4, 1, 255, "GRAYSCALE") + self.RASTER, b""))

    def test_the_hald_clut_and_the_cube_from_the_row(self):
        # Entry i of a table of n a side holds (i mod n, i / n mod n, i / n^2),
        # red the fastest; the Hald CLUT's samples are round(k * 65535 / (n - 1)).
        n = 4
        entries = [(i % n, i // n % n, i // n // n) for i in range(n ** 3)]
        hald = pam(8, 8, 3, 65535, "RGB") + b"".join(
            ((2 * k * 65535 + n - 1) // (2 * (n - 1))).to_bytes(2, "big") for entry in entries for k in entry)
        self.assertEqual(fold(["-hald"], row(3, 3)), (0, hald, b""))
        # Each value the smallest six-decimal number not below k / 3.
        cube = "LUT_3D_SIZE 4\n" + "".join(
            " ".join(f"0.{-(-k * 10 ** 6 // 3):06d}" if k < 3 else "1.000000" for k in entry) + "\n"
            for entry in entries)
        self.assertEqual(fold(["-cube"], row(3, 3)), (0, cube.encode(), b""))
        # A .cube with CRLF line ends comes in untranslated and goes out with
        # line feeds alone; resized to 2 it is the table's corners.
        crlf = cube.replace("\n", "\r\n").encode()
        corners = [entries[i] for i in (0, 3, 12, 15, 48, 51, 60, 63)]
        self.assertEqual(fold(["-cube", "-size", "2"], crlf), (0, (
            "LUT_3D_SIZE 2\n" + "".join(" ".join("1.000000" if k else "0.000000" for k in c) + "\n"
                                       for c in corners)).encode(), b""))

    def test_refusals(self):
        cases = [
            ([], b"", "The input is empty: there is no image to read"),
            ([], b"P6\n2 1\n255\n\x00\x00\x00\x00\x00\x00",
             "The input is a PPM image (magic number P6), not a PAM image (P7)"),
            ([], b"P7\r\nWIDTH 2\r\n", "The PAM header ends before its ENDHDR line"),
            (["-width", "4"], row(3, 2), "-width 4 does not divide the image's 27 tuples"),
            (["-hald"], row(5, 1), "A LUT image has depth 3 (red, green, blue), 1 (grey) or 2 and 4 (with alpha); "
                                   "this one has depth 5"),
            (["-cube"], row(3, 1)[:-3], "The raster ended early: 7 of the image's 8 tuples arrived"),
            (["C:\\nonexistent\\row.pam"], b"",
             "Can't open the input file 'C:\\nonexistent\\row.pam': No such file or directory"),
        ]
        for arguments, data, message in cases:
            with self.subTest(message=message):
                status, out, err = fold(arguments, data)
                self.assertEqual(status, 1)
                self.assertEqual(err.decode(), f"tuplefold: {message}\n")
                if not message.startswith("The raster ended early"):
                    self.assertEqual(out, b"")

    def test_output_that_fails_is_reported(self):
        # A reader that leaves early (Windows has no SIGPIPE), a closed
        # standard output, none at all, and a full device.
        with tempfile.TemporaryFile() as source:
            source.write(pam(4096, 4096, 3, 255, "RGB") + bytes(3 * 4096 * 4096))
            source.seek(0)
            child = subprocess.Popen([WINE, TUPLEFOLD], stdin=source, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=WINE_ENVIRONMENT)
            self.assertEqual(child.stdout.read(10), b"P7\nWIDTH 4")
            child.stdout.close()
            err = child.stderr.read()
            self.assertEqual(child.wait(timeout=120), 1)
            self.assertEqual(err, b"tuplefold: Error writing to standard output: Broken pipe\n")
        image = row(3, 3)
        for arguments in ([], ["-hald"], ["-cube"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run([WINE, TUPLEFOLD] + arguments, input=image, stderr=subprocess.PIPE,
                                        env=WINE_ENVIRONMENT, preexec_fn=lambda: os.close(1), timeout=120)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"tuplefold: Error writing to standard output: Bad file descriptor\n")
                result = subprocess.run([WINE, WITHOUT_STANDARD_OUTPUT, TUPLEFOLD] + arguments, input=image,
                                        capture_output=True, env=WINE_ENVIRONMENT, timeout=120)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr, b"tuplefold: Error writing to standard output: Bad file descriptor\n")
                with open("/dev/full", "wb") as full:
                    status, _, err = fold(arguments, image, stdout=full)
                self.assertEqual(status, 1)
                self.assertEqual(err, b"tuplefold: Error writing to standard output: No space left on device\n")

    def test_help_and_version_answer_on_standard_output(self):
        status, out, err = fold(["-help"])
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"Usage: tuplefold [-width N] [-quiet] [FILE]\n"), out[:80])
        self.assertNotIn(b"\r", out)
        status, out, err = fold(["-version"])
        self.assertEqual((status, err), (0, b""))
        self.assertRegex(out, rb"^tuplefold [0-9]+\.[0-9]+\.[0-9]+\n$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
