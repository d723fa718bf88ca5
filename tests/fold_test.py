"""Runs the built tuplefold on images that tuplegen writes and on inputs
made here, and checks its output against what the PAM format, the Hald CLUT
and the .cube format state (counting in base maxval+1, red fastest), and
its refusals against their messages.

Usage: fold_test.py PATH-TO-TUPLEFOLD PATH-TO-TUPLEGEN"""
import fcntl
import os
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

TUPLEFOLD = sys.argv[1] if len(sys.argv) > 1 else "tuplefold"
TUPLEGEN = sys.argv[2] if len(sys.argv) > 2 else "tuplegen"


def tuplegen(*arguments):
    return subprocess.run([TUPLEGEN, "-quiet", *arguments], check=True, capture_output=True).stdout


def fold(arguments, data=b"", **options):
    return subprocess.run([TUPLEFOLD, *arguments], input=data, capture_output=True, **options)


def into_early_leaver(arguments, data, preexec_fn=None):
    """tuplefold's status and standard error when it is given DATA and its
    reader leaves after 10 bytes."""
    reader = subprocess.Popen(["head", "-c", "10"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    program = subprocess.Popen([TUPLEFOLD, *arguments], stdin=subprocess.PIPE, stdout=reader.stdin,
                               stderr=subprocess.PIPE, preexec_fn=preexec_fn)
    reader.stdin.close()
    try:
        program.stdin.write(data)
    except BrokenPipeError:
        pass
    program.stdin.close()
    errors = program.stderr.read()
    status = program.wait()
    reader.wait()
    return status, errors


def header(width, height, depth, maxval, tupletype=""):
    text = f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL {maxval}\n"
    return (text + (f"TUPLTYPE {tupletype}\n" if tupletype else "") + "ENDHDR\n").encode()


def raster_of(data):
    return data.split(b"ENDHDR\n", 1)[1]


def samples(values, maxval):
    wide = maxval > 255
    return b"".join(v.to_bytes(2, "big") if wide else bytes([v]) for v in values)


def entry(i, n):
    """The colour (red, green, blue) of entry i of a table of n a side,
    red the fastest."""
    return i % n, i // n % n, i // (n * n)


class Picture(unittest.TestCase):
    def test_the_shape_nearest_a_square_keeps_every_byte(self):
        # (tuplegen's arguments, columns, rows)
        cases = [
            (["-tupletype", "RGB", "3", "255"], 4096, 4096),   # a square
            (["3", "127"], 2048, 1024),                        # twice one
            (["-tupletype", "GRAYSCALE", "1", "65535"], 256, 256),
            (["3", "2"], 9, 3),                                # 27: the nearest exact shape
            (["1", "6"], 7, 1),                                # 7, a prime: one row
            (["-tupletype", "RGB_ALPHA", "4", "1"], 4, 4),
        ]
        for arguments, columns, rows in cases:
            with self.subTest(arguments=arguments):
                row = tuplegen(*arguments)
                result = fold([], row)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                depth, maxval = int(arguments[-2]), int(arguments[-1])
                tupletype = arguments[1] if arguments[0] == "-tupletype" else ""
                expected = header(columns, rows, depth, maxval, tupletype) + raster_of(row)
                self.assertTrue(result.stdout == expected, f"{len(result.stdout)} bytes, not {len(expected)}")

    def test_width_sets_the_rows(self):
        row = tuplegen("3", "2")
        for arguments, columns, rows in [(["-width", "27"], 27, 1), (["-width=1"], 1, 27), (["--w", "9"], 9, 3)]:
            with self.subTest(arguments=arguments):
                result = fold(arguments, row)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, header(columns, rows, 3, 2) + raster_of(row))

    def test_an_image_of_many_rows_is_folded_as_its_tuples_in_order(self):
        # 6 x 2 of 16-bit greys, comments and a repeated tuple type in the
        # header, folded into 4 x 3.
        image = (b"P7\n# made by hand\nHEIGHT 2\nWIDTH 6\nDEPTH 1\nMAXVAL 1000\nTUPLTYPE GRAY\nTUPLTYPE SCALE\n"
                 b"ENDHDR\n") + samples(range(0, 1200, 100), 1000)
        result = fold(["-width", "4"], image)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, header(4, 3, 1, 1000, "GRAY SCALE") + samples(range(0, 1200, 100), 1000))

    def test_a_named_file_standard_input_and_a_dash_read_alike(self):
        row = tuplegen("-tupletype", "RGB", "3", "15")
        with tempfile.NamedTemporaryFile(suffix=".pam") as file:
            file.write(row)
            file.flush()
            named = fold([file.name])
            dashed = fold(["-"], row)
            piped = fold([], row)
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertEqual(named.stdout, header(64, 64, 3, 15, "RGB") + raster_of(row))
        self.assertEqual(dashed.stdout, named.stdout)
        self.assertEqual(piped.stdout, named.stdout)

    def test_the_width_and_the_folded_shape_stay_within_what_a_header_holds(self):
        # (arguments, input, message): -width divides the count exactly, and
        # the shape fits a PAM header, width to 4294967295 and height to
        # 2147483647. An empty raster after a header the fold takes ends
        # with the raster's message, which is how it is told from a refusal.
        cases = [
            (["-width", "2"], tuplegen("3", "2"), "-width 2 does not divide the image's 27 tuples"),
            (["-width", "1"], bad(width=2147483648, depth=1, maxval=1),
             "The image's 2147483648 tuples fold into 1 x 2147483648, which a PAM header can't hold (at most "
             "4294967295 x 2147483647)"),
            (["-width", "1"], bad(width=2147483647, depth=1, maxval=1),
             "The raster ended early: 0 of the image's 2147483647 tuples arrived"),
            (["-width", "3000000000"], bad(width=3000000000, depth=1, maxval=1),
             "The raster ended early: 0 of the image's 3000000000 tuples arrived"),
            (["-width", "4294967295"], bad(width=4294967295, depth=1, maxval=1),
             "The raster ended early: 0 of the image's 4294967295 tuples arrived"),
        ]
        for arguments, data, message in cases:
            with self.subTest(arguments=arguments, message=message):
                result = fold(arguments, data)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")
                if not message.startswith("The raster ended early"):
                    self.assertEqual(result.stdout, b"")


def pam_lines(*lines, end=b"ENDHDR\n", line_end=b"\n"):
    """A header: the line P7, the lines given, each with its line end, and
    the end."""
    return b"".join(line + line_end for line in (b"P7", *lines)) + end


# Lines of a header for 2 x 1 tuples of depth 3 and maxval 3, and their
# raster: no two samples of a tuple alike.
SHAPE = (b"WIDTH 2", b"HEIGHT 1", b"DEPTH 3", b"MAXVAL 3")
RASTER = bytes([0, 1, 2, 3, 2, 1])


def read_as(tupletype=""):
    """The folded picture of those 2 x 1 tuples (2 x 1 again) under the
    tuple type: what tuplefold writes when it reads the header as their
    image."""
    return header(2, 1, 3, 3, tupletype) + RASTER


def unread(fd):
    """The bytes in the pipe whose end is fd that no read has taken yet."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class Input(unittest.TestCase):
    # (input, output): hand-written headers that the format allows, each
    # read as the image it describes. Blanks are spaces and tabs; a comment
    # may be of any length, any other line of at most 512 bytes; tuple type
    # lines are joined with single spaces, an empty one adding nothing, to
    # at most 255 characters; above maxval 255 a sample takes two bytes.
    ACCEPTED = [
        (pam_lines(b"WIDTH\t2", b"HEIGHT \t 1", b"DEPTH\t\t3", b"MAXVAL 3") + RASTER, read_as()),
        (pam_lines(b"  WIDTH 2", b"\tHEIGHT 1", b" \t DEPTH 3", b"MAXVAL 3", b"   TUPLTYPE RGB") + RASTER,
         read_as("RGB")),
        (pam_lines(b"WIDTH 2  ", b"HEIGHT 1\t", b"DEPTH 3 \t ", b"MAXVAL 3", b"TUPLTYPE RGB \t") + RASTER,
         read_as("RGB")),
        (pam_lines(*SHAPE, b"TUPLTYPE RGB", line_end=b"\r\n", end=b"ENDHDR\r\n") + RASTER, read_as("RGB")),
        (b"P7 \t" + pam_lines(*SHAPE)[2:] + RASTER, read_as()),
        (pam_lines(b"WIDTH " + b"0" * 505 + b"2", *SHAPE[1:]) + RASTER, read_as()),
        (pam_lines(b"#" + b"c" * 2000, *SHAPE, b"#") + RASTER, read_as()),
        (pam_lines(*SHAPE, b"TUPLTYPE RGB", b"TUPLTYPE") + RASTER, read_as("RGB")),
        (pam_lines(*SHAPE, b"TUPLTYPE", b"TUPLTYPE RGB", b"TUPLTYPE  ") + RASTER, read_as("RGB")),
        (pam_lines(*SHAPE, b"TUPLTYPE " + b"T" * 255) + RASTER, read_as("T" * 255)),
        (pam_lines(*SHAPE, b"TUPLTYPE A\tB C") + RASTER, read_as("A\tB C")),
        (pam_lines(*SHAPE, b"TUPLTYPE " + b"A" * 127, b"TUPLTYPE " + b"B" * 127) + RASTER,
         read_as("A" * 127 + " " + "B" * 127)),
        (header(2, 1, 1, 256) + b"\x01\x00\x00\x01", header(2, 1, 1, 256) + b"\x01\x00\x00\x01"),
        (header(2, 1, 1, 255) + b"\xff\x01", header(2, 1, 1, 255) + b"\xff\x01"),
    ]

    # (input, message): hand-written headers that the format refuses, each
    # with its message, status 1 and nothing on standard output. A control
    # character (below 32 but a blank, or DEL) is no part of a header's
    # text. A text quoted from the input shows a byte outside printable
    # ASCII as '?', and is cut after 60 bytes.
    REFUSED = [
        (pam_lines(b"WIDTH " + b"0" * 506 + b"2", *SHAPE[1:]) + RASTER,
         "A line of the PAM header is longer than 512 bytes: 'WIDTH " + "0" * 54 + "...'"),
        (pam_lines(*SHAPE, end=b"ENDHDR"), "The PAM header ends before its ENDHDR line"),
        (pam_lines(*SHAPE, b"TUPLTYPE " + b"T" * 256) + RASTER,
         "The PAM header's tuple type is longer than 255 characters"),
        (pam_lines(*SHAPE, b"TUPLTYPE " + b"A" * 128, b"TUPLTYPE " + b"B" * 127) + RASTER,
         "The PAM header's tuple type is longer than 255 characters"),
        (pam_lines(b"WIDTH 2\xe9", *SHAPE[1:]) + RASTER,
         "The PAM header's WIDTH is '2?', not a whole number from 1 to 4294967295"),
        (pam_lines(*SHAPE, b"TUPLTYPE A\x00B") + RASTER,
         "A line of the PAM header holds a control character (byte 0x00): 'TUPLTYPE A?B'"),
        (pam_lines(*SHAPE, b"TUPLTYPE \x1b[31mRGB") + RASTER,
         "A line of the PAM header holds a control character (byte 0x1b): 'TUPLTYPE ?[31mRGB'"),
        (pam_lines(b"WIDTH 2\x7f", *SHAPE[1:]) + RASTER,
         "A line of the PAM header holds a control character (byte 0x7f): 'WIDTH 2?'"),
        (pam_lines(b"\x01WIDTH 2", *SHAPE[1:]) + RASTER,
         "A line of the PAM header holds a control character (byte 0x01): '?WIDTH 2'"),
        (pam_lines(b"WIDTH " + b"1" * 60, *SHAPE[1:]) + RASTER,
         "The PAM header's WIDTH is '" + "1" * 60 + "', not a whole number from 1 to 4294967295"),
        (pam_lines(b"WIDTH " + b"1" * 61, *SHAPE[1:]) + RASTER,
         "The PAM header's WIDTH is '" + "1" * 60 + "...', not a whole number from 1 to 4294967295"),
    ]

    # (input, message): a raster that ends before its last byte, with
    # status 1; whatever came before it may have been written out.
    SHORT = [
        (tuplegen("3", "2")[:-1], "The raster ended early: 26 of the image's 27 tuples arrived"),
        (header(2, 1, 1, 256) + b"\x01\x00\x00", "The raster ended early: 1 of the image's 2 tuples arrived"),
    ]

    def test_each_header_is_read_as_the_format_has_it(self):
        for data, output in self.ACCEPTED:
            with self.subTest(header=data[:80]):
                result = fold([], data)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, output)
        for data, message in self.REFUSED:
            with self.subTest(message=message):
                result = fold([], data)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")
        for data, message in self.SHORT:
            with self.subTest(message=message):
                result = fold([], data)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")

    def test_a_header_that_comes_in_parts_is_read_whole(self):
        # The first part is written into the pipe, and the second only once
        # tuplefold has read all of the first, so that its reads meet a
        # pipe holding the first alone: cut within a keyword, at the start
        # of a line, before ENDHDR's line feed and at the raster's start.
        image = header(2, 1, 3, 3, "RGB") + RASTER
        for cut in (image.index(b"HEIGHT") + 3, image.index(b"DEPTH"), image.index(b"ENDHDR") + 6,
                    len(image) - len(RASTER)):
            with self.subTest(first=image[:cut]):
                program = subprocess.Popen([TUPLEFOLD], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                program.stdin.write(image[:cut])
                program.stdin.flush()
                # Not a delay: the wait ends once the part is read, and the
                # bound is only there for a program that never reads it.
                deadline = time.monotonic() + 120
                while unread(program.stdin.fileno()) > 0 and program.poll() is None:
                    if time.monotonic() > deadline:
                        program.kill()
                        self.fail("tuplefold left the first part unread")
                    time.sleep(0.001)
                try:
                    program.stdin.write(image[cut:])
                    program.stdin.close()
                except BrokenPipeError:
                    pass
                # (Output and messages are a few bytes each: neither pipe fills.)
                out = program.stdout.read()
                errors = program.stderr.read()
                program.stdout.close()
                program.stderr.close()
                self.assertEqual((program.wait(), errors.decode(), out), (0, "", image))

    def test_no_byte_after_the_image_is_read(self):
        # { tuplefold; cat; } on two images, from a file and from a pipe:
        # the second is left whole to cat, however the first's header ends
        # its lines and whichever output reads the raster. Rasters of one
        # byte leave a read for the header no room to take one too many.
        second = tuplegen("-tupletype", "RGB", "3", "1")
        row = tuplegen("3", "3")
        crlf = b"P7\r\n# a comment\r\n\r\n  WIDTH 1\r\nHEIGHT 1\r\nDEPTH 1\r\nMAXVAL 255\r\n"
        firsts = [
            ([], header(1, 1, 1, 255) + b"\x07"),
            ([], crlf + b"ENDHDR\r\n\x07"),
            ([], crlf + b" \tENDHDR \r\n\x07"),
            ([], crlf + b"ENDHDR \t \t\r\n\x07"),
            ([], pam_lines(b"#", b"# ENDHDR", b"#" + b"c" * 5000, b"TUPLTYPE ENDHDR", b"", *SHAPE) + RASTER),
            (["-hald"], row),
            (["-cube"], row),
        ]
        command = ["sh", "-c", '"$0" "$@" && exec cat', TUPLEFOLD]
        for arguments, first in firsts:
            alone = fold(arguments, first)
            self.assertEqual(alone.returncode, 0, alone.stderr)
            for source in ("file", "pipe"):
                with self.subTest(arguments=arguments, first=first[:40], source=source):
                    if source == "pipe":
                        result = subprocess.run(command + arguments, input=first + second, capture_output=True)
                    else:
                        with tempfile.TemporaryFile() as file:
                            file.write(first + second)
                            file.seek(0)
                            result = subprocess.run(command + arguments, stdin=file, capture_output=True)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertTrue(result.stdout == alone.stdout + second,
                                    f"{len(result.stdout) - len(alone.stdout)} bytes left of {len(second)}")

    def test_a_failed_open_or_read_gives_the_input_and_the_reason(self):
        # (arguments, standard input, message): a folder is opened but
        # can't be read; a path through a file can't be opened.
        with tempfile.NamedTemporaryFile() as file:
            cases = [
                ([], "/", "Error reading standard input: Is a directory"),
                (["/"], None, "Error reading the input file '/': Is a directory"),
                ([file.name + "/row.pam"], None, f"Can't open the input file '{file.name}/row.pam': Not a directory"),
            ]
            for arguments, source, message in cases:
                with self.subTest(message=message):
                    stdin = os.open(source, os.O_RDONLY) if source else subprocess.DEVNULL
                    try:
                        result = subprocess.run([TUPLEFOLD, *arguments], stdin=stdin, capture_output=True)
                    finally:
                        if source:
                            os.close(stdin)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")


class Hald(unittest.TestCase):
    def test_the_row_becomes_the_identity_hald_clut(self):
        # Pixel i holds entry i, red fastest, at round(k * 65535 / (n - 1)).
        for level in (2, 3, 4):
            n = level * level
            with self.subTest(level=level):
                result = fold(["-hald"], tuplegen("3", str(n - 1)))
                self.assertEqual(result.returncode, 0, result.stderr)
                values = [(2 * k * 65535 + n - 1) // (2 * (n - 1)) for i in range(n ** 3) for k in entry(i, n)]
                side = level ** 3
                self.assertEqual(result.stdout, header(side, side, 3, 65535, "RGB") + samples(values, 65535))

    def test_every_level_to_sixteen_is_the_identity(self):
        # Level 16 is tuplegen 3 255: pixel i holds entry i, 257 k a sample.
        result = fold(["-hald"], tuplegen("3", "255"))
        self.assertEqual(result.returncode, 0, result.stderr)
        raster = raster_of(result.stdout)
        self.assertEqual(len(raster), 256 ** 3 * 6)
        for i in (0, 1, 255, 256, 256 * 256, 256 ** 3 - 1, 12345678):
            got = [int.from_bytes(raster[6 * i + 2 * p:6 * i + 2 * p + 2], "big") for p in range(3)]
            self.assertEqual(got, [257 * k for k in entry(i, 256)], i)


def millionths(numerator, denominator):
    """The text of the smallest number of six decimals not below the
    fraction, as a .cube value."""
    m = -(-numerator * 10 ** 6 // denominator)
    return f"{m // 10 ** 6}.{m % 10 ** 6:06d}"


def cube_text(n, colours, denominator):
    return f"LUT_3D_SIZE {n}\n".encode() + "".join(
        " ".join(millionths(v, denominator) for v in colour) + "\n" for colour in colours).encode()


class Cube(unittest.TestCase):
    def test_the_row_gives_the_identity(self):
        for maxval in (1, 2, 15, 16):
            n = maxval + 1
            with self.subTest(maxval=maxval):
                result = fold(["-cube"], tuplegen("3", str(maxval)))
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = cube_text(n, [entry(i, n) for i in range(n ** 3)], maxval)
                self.assertEqual(result.stdout, expected)

    def test_a_hald_image_gives_its_table(self):
        # A graded Hald image of level 2 (8 x 8): any colours, red first.
        colours = [((7 * i) % 256, (200 - 3 * i) % 256, (i * i) % 256) for i in range(64)]
        image = header(8, 8, 3, 255, "RGB") + bytes(v for colour in colours for v in colour)
        result = fold(["-cube"], image)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, cube_text(4, colours, 255))

    def test_the_identity_hald_clut_gives_the_identity_within_a_millionth(self):
        hald = fold(["-hald"], tuplegen("3", "15")).stdout
        result = fold(["-cube"], hald)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], "LUT_3D_SIZE 16")
        self.assertEqual(len(lines), 1 + 16 ** 3)
        for i, line in enumerate(lines[1:]):
            want = [k / 15 for k in entry(i, 16)]
            self.assertTrue(all(abs(float(v) - w) <= 1e-6 for v, w in zip(line.split(), want)), (i, line))


def bad(body=b"", width=2, height=1, depth=3, maxval=3):
    return header(width, height, depth, maxval) + body


class Refusals(unittest.TestCase):
    # (arguments, input, message): each ends with status 1, its one line on
    # standard error and nothing on standard output.
    CASES = [
        ([], b"", "The input is empty: there is no image to read"),
        (["-hald"], b"", "The input is empty: there is no image to read"),
        ([], b"P6\n2 1\n255\n\x00\x00\x00\x00\x00\x00", "The input is a PPM image (magic number P6), not a PAM image (P7)"),
        ([], b"P5\n2 1\n255\n\x00\x00", "The input is a PGM image (magic number P5), not a PAM image (P7)"),
        ([], b"P1\n1 1\n0\n", "The input is a plain PBM image (magic number P1), not a PAM image (P7)"),
        ([], b"hello, world\n", "The input is not a PAM image: it does not begin with the line P7"),
        ([], b"P7 WIDTH 2\n", "The input is not a PAM image: it does not begin with the line P7"),
        ([], b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\n", "The PAM header ends before its ENDHDR line"),
        ([], b"P7\nWIDTH 2\nHEIGHT 1\nMAXVAL 3\nENDHDR\n", "The PAM header has no DEPTH line"),
        ([], b"P7\nWIDTH 2\nWIDTH 2\n", "The PAM header gives WIDTH more than once"),
        ([], b"P7\nWIDTH 0\n", "The PAM header's WIDTH is '0', not a whole number from 1 to 4294967295"),
        ([], b"P7\nHEIGHT -1\n", "The PAM header's HEIGHT is '-1', not a whole number from 1 to 2147483647"),
        ([], b"P7\nMAXVAL 65536\n", "The PAM header's MAXVAL is '65536', not a whole number from 1 to 65535"),
        ([], b"P7\nDEPTH 3x\n", "The PAM header's DEPTH is '3x', not a whole number from 1 to 4294967295"),
        ([], b"P7\nWIDTH\n", "The PAM header's WIDTH is '', not a whole number from 1 to 4294967295"),
        ([], b"P7\nCOLOURS 3\n", "The PAM header has a line it can't hold: 'COLOURS 3'"),
        ([], b"P7\nENDHDR now\n", "The PAM header has a line it can't hold: 'ENDHDR now'"),
        ([], b"P7\nTUPLTYPE " + b"T" * 200 + b"\nTUPLTYPE " + b"T" * 60 + b"\n",
         "The PAM header's tuple type is longer than 255 characters"),
        ([], b"P7\n" + b"W" * 600 + b"\n", "A line of the PAM header is longer than 512 bytes: '" + "W" * 60 + "...'"),
        ([], bad(width=4294967295, height=2147483647, depth=4294967295, maxval=65535),
         "The PAM header describes a raster of more than 2^64 bytes (4294967295 x 2147483647 tuples of "
         "4294967295 samples)"),
        (["-width", "4"], tuplegen("3", "2"), "-width 4 does not divide the image's 27 tuples"),
        (["-width", "0"], tuplegen("3", "2"), "-width needs a whole number from 1 to 4294967295.  You specified '0'"),
        (["-width", "4294967296"], b"", "-width needs a whole number from 1 to 4294967295.  You specified '4294967296'"),
        (["-width", "3", "-hald"], b"", "-width shapes the folded picture; a Hald CLUT, a .cube, a strip and tiles "
                                        "have shapes of their own."),
        (["-hald", "-cube"], b"", "Give one of -hald, -cube, -strip and -tiles, not more."),
        (["-hald=yes"], b"", "option '-hald' takes no value"),
        (["-fold"], b"", "unrecognized option '-fold'"),
        (["a.pam", "b.pam"], b"", "Only one argument allowed: the input file.  You specified 2"),
        (["/nonexistent/row.pam"], b"", "Can't open the input file '/nonexistent/row.pam': No such file or directory"),
        (["-width", "1"], bad(width=65536, height=65536, depth=1, maxval=1),
         "The image's 4294967296 tuples fold into 1 x 4294967296, which a PAM header can't hold (at most "
         "4294967295 x 2147483647)"),
    ]

    def test_each_bad_input_is_refused_with_its_message(self):
        for arguments, data, message in self.CASES:
            with self.subTest(message=message):
                result = fold(arguments, data)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")
                self.assertEqual(result.stdout, b"")

    def test_a_raster_that_ends_early_says_how_many_tuples_arrived(self):
        # (arguments, input, message): the header was whole, so what was
        # read may have been passed on; the status and message say it is not all.
        row = tuplegen("-tupletype", "RGB", "3", "63")
        cases = [
            ([], bad(b"\x01\x02\x03\x04", width=2), "The raster ended early: 1 of the image's 2 tuples arrived"),
            ([], bad(width=5), "The raster ended early: 0 of the image's 5 tuples arrived"),
            ([], row[:-3 * 1000 - 1], "The raster ended early: 261143 of the image's 262144 tuples arrived"),
            (["-hald"], row[:-4], "The raster ended early: 262142 of the image's 262144 tuples arrived"),
            (["-cube"], row[:-300000], "The raster ended early: 162144 of the image's 262144 tuples arrived"),
        ]
        for arguments, data, message in cases:
            with self.subTest(message=message):
                result = fold(arguments, data)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), f"tuplefold: {message}\n")

    def test_a_sample_above_the_maxval_is_refused_where_it_is_changed(self):
        image = bad(b"\x00\x01\x02" * 20 + b"\x03\x07\x03" + b"\x00\x01\x02" * 43, width=64)
        for arguments in (["-hald"], ["-cube"]):
            with self.subTest(arguments=arguments):
                result = fold(arguments, image)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "tuplefold: The raster holds a sample of 7, above the image's maxval of 3\n")
        # The picture copies the raster as it is.
        self.assertEqual(fold([], image).returncode, 0)


class Output(unittest.TestCase):
    def test_a_full_device_or_closed_output_is_reported_as_tuplegen_reports_it(self):
        row = tuplegen("-tupletype", "RGB", "3", "63")
        with tempfile.TemporaryFile() as source:
            source.write(row)
            for arguments in ([], ["-hald"], ["-cube"]):
                for target, reason in (("full", "No space left on device"), ("closed", "Bad file descriptor")):
                    with self.subTest(arguments=arguments, target=target):
                        source.seek(0)
                        if target == "full":
                            with open("/dev/full", "wb") as full:
                                result = subprocess.run([TUPLEFOLD, *arguments], stdin=source, stdout=full,
                                                        stderr=subprocess.PIPE)
                        else:
                            result = subprocess.run([TUPLEFOLD, *arguments], stdin=source, stderr=subprocess.PIPE,
                                                    preexec_fn=lambda: os.close(1))
                        self.assertEqual(result.returncode, 1)
                        self.assertEqual(result.stderr.decode(),
                                         f"tuplefold: Error writing to standard output: {reason}\n")

    def test_a_reader_that_leaves_early_ends_it_by_sigpipe_or_with_the_error(self):
        row = tuplegen("-tupletype", "RGB", "3", "255")
        for ignored, status, message in ((False, -signal.SIGPIPE, b""),
                                         (True, 1, b"tuplefold: Error writing to standard output: Broken pipe\n")):
            with self.subTest(ignored=ignored):
                self.assertEqual(
                    into_early_leaver([], row, (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored
                                      else None), (status, message))

    def test_help_and_version_answer_on_standard_output(self):
        help_text = fold(["-help"])
        self.assertEqual(help_text.returncode, 0)
        self.assertTrue(help_text.stdout.startswith(b"Usage: tuplefold [-width N] [-quiet] [FILE]\n"))
        version = fold(["-version"])
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.decode(), r"^tuplefold [0-9]+\.[0-9]+\.[0-9]+\n$")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result.wasSuccessful() else 1)
