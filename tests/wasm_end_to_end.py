"""Runs tuplegen's WebAssembly module, under Node through the project's own
WASI host, and the native build on a table of command lines and of standard
outputs (a pipe, /dev/full, a pipe whose reader has gone, a file, a
non-blocking pipe or socket read at once and one whose reader stalls
first, a terminal, a closed descriptor 0, 1 or 2) and compares standard output,
standard error and exit status byte for byte. tuplefold's module is held to
the native tuplefold alike, on standard input (a file, and a pipe), in every
form it reads and writes: the picture, the Hald CLUT, the .cube, the strip
and the tiles, of tuplegen's rows, of .cube files, of a folded row, of the
strip and the tiles, of grey PGM and plain PPM images, resized and not, and
its refusals.

Usage: wasm_end_to_end.py NATIVE-TUPLEGEN COMMAND [COMMAND ...]

Each COMMAND starts the module as a program, such as "node
wasm/run_module.mjs build/wasi/tuplegen.wasm" or "node .../bin/tuplegen" (an
installed npm package); its tuplefold is the same command with tuplefold
in the place of tuplegen in its last word (tuplefold.wasm beside the
module, the package's tuplefold command beside its tuplegen), and the
native tuplefold is the one beside the native tuplegen. A reader gone away
ends the native program by SIGPIPE and the module's host with status 141,
the status a shell shows for SIGPIPE: the two count as the same.

Besides the table, the module's own limits: a 32-bit memory refuses a row
past 4 GiB before it asks, as a 32-bit machine does; a row within 4 GiB but
past what the memory can still grow by is asked for and refused; a row past
2 GiB, which the C library's malloc can't give, is written whole."""
import hashlib
import os
import pty
import select
import socket
import shlex
import subprocess
import sys
import tempfile
import threading
import time

from streamed_run import run_hashed

SIGPIPE_STATUS = 128 + 13

CASES = [
    ["2", "1"],
    ["-tupletype", "RGB", "3", "2"],
    ["-quiet", "-tupletype", "RGB", "3", "15"],
    ["-quiet", "3", "255"],
    ["3", "63"],
    ["2", "300"],
    ["-quiet", "1", "65535"],
    ["-quiet", "-tupletype", "GRAYSCALE_ALPHA", "2", "4095"],
    ["-quiet", "12", "2"],
    ["6", "15"],
    ["-tupletype", "x" * 255, "1", "1"],
    # Every error of the command line.
    ["0", "1"],
    ["1", "0"],
    ["1", "65536"],
    ["1"],
    ["3", "2", "1"],
    ["-bogus", "1", "1"],
    ["-q", "1", "1"],
    ["-quiet=1", "2", "1"],
    ["-tupletype"],
    ["-tupletype", "x" * 256, "1", "1"],
    ["-tupletype", "a\nb", "1", "1"],
    ["32", "1"],
    ["4", "256"],
    ["x", "1"],
    # The answers on standard output.
    ["-help"],
    ["-version"],
    ["--version"],
]

# Where standard output goes: a pipe read to its end, /dev/full, a pipe
# whose reader is gone before the first write, a regular file.
OUTPUTS = {
    "pipe": CASES,
    "/dev/full": [["-quiet", "3", "15"], ["2", "1"], ["-help"]],
    "closed pipe": [["-quiet", "3", "15"], ["3", "63"], ["-version"]],
    "file": [["-quiet", "3", "255"], ["6", "15"]],
    # A parent may leave the pipe non-blocking: the host must wait for room,
    # not cut the image, give up or write without end.
    "non-blocking pipe": [["-quiet", "3", "255"], ["3", "63"], ["-quiet", "1", "65535"]],
    "stalled non-blocking pipe": [["-quiet", "3", "255"], ["6", "15"]],
    # A socket, which the host waits for by other means than a pipe.
    "non-blocking socket": [["-quiet", "3", "255"], ["3", "63"]],
    "stalled non-blocking socket": [["-quiet", "3", "255"]],
    # Standard output and standard error on one terminal.
    "terminal": [["-tupletype", "RGB", "3", "2"], ["6", "3"], ["0", "1"]],
    "closed standard input": [["2", "1"]],
    "closed standard output": [["2", "1"], ["-quiet", "3", "15"], ["-version"]],
    "closed standard error": [["2", "1"], ["0", "1"]],
}
# How long the stalled pipe's reader waits before it reads.
STALL_SECONDS = 1.5
# Standard error on /dev/full: the image is written whole, the status says
# that messages were lost.
MESSAGES_LOST = [["3", "15"], ["0", "1"]]

# A row past 4 GiB (4294836225 tuples of 2 samples): refused before it is
# asked for, as on any 32-bit machine.
REFUSED = (["-quiet", "2", "65534"],
           b"tuplegen: A row of 4294836225 tuples of 2 samples each is too large for this machine's address space\n")
# 23170^2 tuples of 2 samples, 4 bytes each: 4294791200 bytes, within 4 GiB
# but more than a memory already holding the program can still grow by.
UNOBTAINABLE = (["-quiet", "2", "23169"],
                b"tuplegen: Unable to get 4294791200 bytes of memory for a row of 536848900 tuples of 2 samples each: "
                b"Out of memory\n")
# 109^4 tuples of 4 samples: a 2258530576-byte row, past malloc's 2 GiB.
PAST_MALLOC = ["-quiet", "4", "108"]



def graded_cube(n):
    """A .cube of n a side whose planes differ, curved, with values below
    0 and above 1 (kept in a .cube, clamped in an image), red fastest."""
    lines = [f"TITLE \"graded {n}\"", f"LUT_3D_SIZE {n}"]
    for b in range(n):
        for g in range(n):
            for r in range(n):
                x, y, z = r / (n - 1), g / (n - 1), b / (n - 1)
                lines.append(f"{0.9 * x * x + 0.1 * z:.6f} {y ** 0.5:.6f} {1.1 * z - 0.05 + 0.02 * x * y:.6f}")
    return ("\n".join(lines) + "\n").encode()


def fold_inputs(native, native_fold):
    """tuplefold's inputs by name: rows and what the native programs make
    of them, and files made here."""
    def tuplegen(*arguments):
        return subprocess.run([native, "-quiet", *arguments], capture_output=True, check=True).stdout

    def folded(options, data):
        return subprocess.run([native_fold, *options], input=data, capture_output=True, check=True).stdout

    greys = bytes((37 * i + 11) % 256 for i in range(64))
    cube17 = graded_cube(17)
    inputs = {
        "row 3 3": tuplegen("3", "3"),
        "row 3 15": tuplegen("-tupletype", "RGB", "3", "15"),
        "row 3 63": tuplegen("3", "63"),
        "row 2 300": tuplegen("2", "300"),
        "cube 17": cube17,
        "cube 16": graded_cube(16),
        "picture of 3 15": folded([], tuplegen("3", "15")),
        # A grey Hald of level 2 (8 x 8) as a PGM, 8 and 16 bits, and a
        # plain PPM of the same size.
        "grey PGM": b"P5\n8 8\n255\n" + greys,
        "16-bit grey PGM": b"P5\n# grey\n8 8\n65535\n" + b"".join((257 * g).to_bytes(2, "big") for g in greys),
        "plain PPM": b"P3 8 8 255\n" + " ".join(str(g) for g in greys for _ in range(3)).encode() + b"\n",
        "strip of cube 17": folded(["-strip"], cube17),
        "tiles of cube 17": folded(["-tiles", "-size", "16"], cube17),
        "1D cube": b"LUT_1D_SIZE 4\n0 0 0\n",
        "cube with a bad line": b"LUT_3D_SIZE 2\n0 0 0\n0 0\n",
        "cube that ends early": b"LUT_3D_SIZE 2\n" + b"0 0 0\n" * 7,
        "9 x 7 image": b"P7\nWIDTH 9\nHEIGHT 7\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + bytes(9 * 7 * 3),
        "Hald that ends early": folded(["-hald"], tuplegen("3", "15"))[:-1000],
    }
    return inputs


# tuplefold's cases: (input, options), each run with standard input a file
# and a pipe, standard output a pipe.
FOLD_CASES = [
    ("row 3 15", []),
    ("row 2 300", ["-width", "301"]),
    ("row 3 15", ["-hald"]),
    ("row 3 63", ["-hald", "-level", "3"]),
    ("row 3 15", ["-cube"]),
    ("row 3 15", ["-cube", "-size", "33"]),
    ("row 3 15", ["-strip"]),
    ("row 3 63", ["-strip", "-flip"]),
    ("row 3 15", ["-tiles"]),
    ("row 3 3", ["-tiles", "-size", "9", "-flip"]),
    ("cube 17", ["-hald", "-level", "4"]),
    ("cube 17", ["-cube"]),
    ("cube 17", ["-cube", "-size", "33"]),
    ("cube 17", ["-strip"]),
    ("cube 16", ["-hald"]),
    ("cube 16", ["-tiles", "-flip"]),
    ("picture of 3 15", ["-from", "row", "-cube"]),
    ("picture of 3 15", ["-from", "row", "-hald", "-level", "2"]),
    ("grey PGM", ["-cube"]),
    ("16-bit grey PGM", ["-strip"]),
    ("plain PPM", ["-hald"]),
    ("strip of cube 17", ["-cube"]),
    ("tiles of cube 17", ["-from", "tiles", "-hald"]),
    # Refusals, one of each kind: the command line, the shape, the table's
    # size, the .cube's lines, and a raster that ends after output began.
    ("row 3 15", ["-tiles", "-size", "33"]),
    ("row 3 15", ["-cube", "-flip"]),
    ("cube 17", ["-hald"]),
    ("cube 17", ["-from", "hald", "-cube"]),
    ("9 x 7 image", ["-cube"]),
    ("1D cube", ["-cube"]),
    ("cube with a bad line", ["-hald", "-level", "2"]),
    ("cube that ends early", ["-strip"]),
    ("Hald that ends early", ["-cube"]),
]
# Other standard outputs, and standard input closed.
FOLD_OUTPUTS = {
    "/dev/full": [("row 3 15", ["-cube"]), ("cube 17", ["-hald", "-level", "4"]), ("row 3 15", ["-tiles"])],
    "closed pipe": [("row 3 63", ["-hald"]), ("cube 17", ["-strip"])],
    "file": [("cube 17", ["-cube", "-size", "33"]), ("row 3 15", ["-strip"])],
    "non-blocking pipe": [("row 3 63", ["-hald"]), ("cube 17", ["-cube", "-size", "65"])],
    "stalled non-blocking pipe": [("cube 16", ["-tiles"])],
    "closed standard output": [("row 3 15", ["-cube"])],
    "closed standard input": [(None, ["-cube"]), (None, ["-strip"])],
}


# More than any run of the table writes: a program that writes without end
# is stopped there.
MOST_BYTES = 256 << 20


def read_all(fd):
    digest = hashlib.sha256()
    length = 0
    while length <= MOST_BYTES:
        try:
            data = os.read(fd, 1 << 20)
        except OSError:  # a terminal whose other side has closed
            data = b""
        if not data:
            return length, digest.hexdigest()
        digest.update(data)
        length += len(data)
    return length, "written without end"


def run_nonblocking(command, stderr, stall, through_socket, stdin=None):
    if through_socket:
        ends = socket.socketpair()
        reader, writer = (end.detach() for end in ends)
    else:
        reader, writer = os.pipe()
    os.set_blocking(writer, False)
    process = subprocess.Popen(command, stdin=stdin, stdout=writer, stderr=stderr)
    os.close(writer)
    errors = []
    if process.stderr:
        gather = threading.Thread(target=lambda: errors.append(process.stderr.read()))
        gather.start()
    if stall:
        time.sleep(STALL_SECONDS)
    length, digest = read_all(reader)
    os.close(reader)
    if length > MOST_BYTES:
        process.kill()
    if process.stderr:
        gather.join()
    process.wait(timeout=600)
    return process.returncode, length, digest, b"".join(errors)


def run_terminal(command):
    """Both output streams on one terminal, read as the terminal shows
    them; what the program wrote comes back as the digest."""
    leader, follower = pty.openpty()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=follower, stderr=follower)
    os.close(follower)
    shown = bytearray()
    while True:
        ready, _, _ = select.select([leader], [], [], 600)
        if not ready:
            break
        try:
            data = os.read(leader, 1 << 16)
        except OSError:
            break
        if not data:
            break
        shown += data
    os.close(leader)
    process.wait(timeout=600)
    return process.returncode, len(shown), hashlib.sha256(shown).hexdigest(), b""


def run_closed(command, fd, stdin=None):
    def close_it():
        os.close(fd)
    out = None if fd == 1 else subprocess.PIPE
    errors = None if fd == 2 else subprocess.PIPE
    result = subprocess.run(command, stdin=stdin, stdout=out, stderr=errors, preexec_fn=close_it, timeout=600)
    data = result.stdout or b""
    return result.returncode, len(data), hashlib.sha256(data).hexdigest(), result.stderr or b""


def run_fed(command, data):
    """A run given DATA through a pipe, written as the program reads it;
    standard output hashed as it arrives."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def feed():
        try:
            process.stdin.write(data)
            process.stdin.close()
        except BrokenPipeError:  # a refusal reads no further
            pass
    errors = []
    threads = [threading.Thread(target=feed), threading.Thread(target=lambda: errors.append(process.stderr.read()))]
    for thread in threads:
        thread.start()
    length, digest = read_all(process.stdout.fileno())
    if length > MOST_BYTES:
        process.kill()
    for thread in threads:
        thread.join()
    process.wait(timeout=600)
    return process.returncode, length, digest, b"".join(errors)


def run(command, arguments, output="pipe", stderr_to=None, data=None):
    """Exit status, the output's length and digest, and standard error;
    DATA, where given, is standard input, a file (or through a pipe where
    the output is "pipe, input through a pipe")."""
    if output == "terminal":
        return run_terminal(command + arguments)
    if output == "pipe, input through a pipe":
        return run_fed(command + arguments, data)
    with tempfile.TemporaryFile() as given:
        if data is not None:
            given.write(data)
            given.seek(0)
        return run_given(command, arguments, output, stderr_to, given if data is not None else None)


def run_given(command, arguments, output, stderr_to, stdin):
    closed = {"closed standard input": 0, "closed standard output": 1, "closed standard error": 2}
    if output in closed:
        return run_closed(command + arguments, closed[output], stdin)
    if stderr_to is None:
        stderr = subprocess.PIPE
    else:
        stderr = open(stderr_to, "wb")
    try:
        if "non-blocking" in output:
            status, length, digest, errors = run_nonblocking(command + arguments, stderr, output.startswith("stalled"),
                                                             output.endswith("socket"), stdin)
            return SIGPIPE_STATUS if status == -13 else status, length, digest, errors
        if output == "pipe":
            if stdin is not None:
                stdin = stdin.read()
            status, length, digest, errors = run_hashed(command + arguments, stdin, stderr=stderr)
            return SIGPIPE_STATUS if status == -13 else status, length, digest, errors
        if output == "closed pipe":
            reader, writer = os.pipe()
            os.close(reader)
            result = subprocess.run(command + arguments, stdin=stdin, stdout=writer, stderr=stderr, timeout=600)
            os.close(writer)
            out = b""
        elif output == "file":
            with tempfile.TemporaryFile() as target:
                result = subprocess.run(command + arguments, stdin=stdin, stdout=target, stderr=stderr, timeout=600)
                target.seek(0)
                out = target.read()
        else:
            with open(output, "wb") as target:
                result = subprocess.run(command + arguments, stdin=stdin, stdout=target, stderr=stderr, timeout=600)
            out = b""
    finally:
        if stderr_to is not None:
            stderr.close()
    status = SIGPIPE_STATUS if result.returncode == -13 else result.returncode
    return status, len(out), hashlib.sha256(out).hexdigest(), result.stderr or b""


def describe(got):
    return f"status {got[0]}, {got[1]} bytes out, stderr {got[3][:300]!r}"


def compare(native, command):
    failures = 0
    compared = 0
    runs = [(case, output, None) for output, cases in OUTPUTS.items() for case in cases]
    runs += [(case, "pipe", "/dev/full") for case in MESSAGES_LOST]
    for case, output, stderr_to in runs:
        want = run([native], case, output, stderr_to)
        got = run(command, case, output, stderr_to)
        compared += 1
        if got != want:
            failures += 1
            where = output + (", standard error on /dev/full" if stderr_to else "")
            print(f"tuplegen {shlex.join(case)} ({where}): {describe(got)}; native: {describe(want)}")
    for case, message in (REFUSED, UNOBTAINABLE):
        got = run(command, case)
        compared += 1
        if got[:2] != (1, 0) or got[3] != message:
            failures += 1
            print(f"tuplegen {shlex.join(case)}: {describe(got)}; expected status 1 and {message!r}")
    want = run([native], PAST_MALLOC)
    got = run(command, PAST_MALLOC)
    compared += 1
    if got != want:
        failures += 1
        print(f"tuplegen {shlex.join(PAST_MALLOC)}: {describe(got)}; native: {describe(want)}")
    return compared, failures


def fold_command_of(command):
    """The tuplefold beside the tuplegen that COMMAND starts: the same
    command, tuplefold in the place of tuplegen in the last word's name."""
    folder, name = os.path.split(command[-1])
    return command[:-1] + [os.path.join(folder, name.replace("tuplegen", "tuplefold"))]


def compare_fold(native_fold, command, inputs, expected):
    """tuplefold's module against the native tuplefold's runs, EXPECTED
    (run, result)."""
    failures = 0
    for (name, options, output), want in expected:
        got = run(command, options, output, data=None if name is None else inputs[name])
        if got != want:
            failures += 1
            print(f"tuplefold {shlex.join(options)} < {name or 'a closed descriptor'} ({output}): {describe(got)}; "
                  f"native: {describe(want)}")
    return len(expected), failures


def fold_runs(native_fold, inputs):
    """Every run of tuplefold's table, with the native tuplefold's result."""
    runs = [(name, options, output) for name, options in FOLD_CASES
            for output in ("pipe", "pipe, input through a pipe")]
    runs += [(name, options, output) for output, cases in FOLD_OUTPUTS.items() for name, options in cases]
    return [((name, options, output), run([native_fold], options, output, data=None if name is None else inputs[name]))
            for name, options, output in runs]


def main(native, commands):
    total_failures = 0
    native_fold = os.path.join(os.path.dirname(native), "tuplefold")
    inputs = fold_inputs(native, native_fold)
    fold_expected = fold_runs(native_fold, inputs)
    for launcher in commands:
        compared, failures = compare(native, shlex.split(launcher))
        fold_compared, fold_failures = compare_fold(native_fold, fold_command_of(shlex.split(launcher)), inputs,
                                                    fold_expected)
        compared += fold_compared
        failures += fold_failures
        total_failures += failures
        print(f"{launcher}: {compared} runs compared with the native build, {failures} differences")
    print("wasm end to end: " + ("every output, message and status the same" if total_failures == 0
                                 else f"{total_failures} differences"))
    return 1 if total_failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
