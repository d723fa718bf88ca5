"""Runs tuplegen's WebAssembly module, under Node through the project's own
WASI host, and the native build on a table of command lines and of standard
outputs (a pipe, /dev/full, a pipe whose reader has gone, a file, a
non-blocking pipe or socket read at once and one whose reader stalls
first, a terminal, a closed descriptor 0, 1 or 2) and compares standard output,
standard error and exit status byte for byte.

Usage: wasm_end_to_end.py NATIVE-TUPLEGEN COMMAND [COMMAND ...]

Each COMMAND starts the module as a program, such as "node
wasm/run_module.mjs build/wasi/tuplegen.wasm" or "node .../bin/tuplegen" (an
installed npm package). A reader gone away ends the native program by
SIGPIPE and the module's host with status 141, the status a shell shows for
SIGPIPE: the two count as the same.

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


def run_nonblocking(command, stderr, stall, through_socket):
    if through_socket:
        ends = socket.socketpair()
        reader, writer = (end.detach() for end in ends)
    else:
        reader, writer = os.pipe()
    os.set_blocking(writer, False)
    process = subprocess.Popen(command, stdout=writer, stderr=stderr)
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


def run_closed(command, fd):
    def close_it():
        os.close(fd)
    out = None if fd == 1 else subprocess.PIPE
    errors = None if fd == 2 else subprocess.PIPE
    result = subprocess.run(command, stdout=out, stderr=errors, preexec_fn=close_it, timeout=600)
    data = result.stdout or b""
    return result.returncode, len(data), hashlib.sha256(data).hexdigest(), result.stderr or b""


def run(command, arguments, output="pipe", stderr_to=None):
    """Exit status, the output's length and digest, and standard error."""
    if output == "terminal":
        return run_terminal(command + arguments)
    closed = {"closed standard input": 0, "closed standard output": 1, "closed standard error": 2}
    if output in closed:
        return run_closed(command + arguments, closed[output])
    if stderr_to is None:
        stderr = subprocess.PIPE
    else:
        stderr = open(stderr_to, "wb")
    try:
        if "non-blocking" in output:
            status, length, digest, errors = run_nonblocking(command + arguments, stderr, output.startswith("stalled"),
                                                             output.endswith("socket"))
            return SIGPIPE_STATUS if status == -13 else status, length, digest, errors
        if output == "pipe":
            status, length, digest, errors = run_hashed(command + arguments, stderr=stderr)
            return SIGPIPE_STATUS if status == -13 else status, length, digest, errors
        if output == "closed pipe":
            reader, writer = os.pipe()
            os.close(reader)
            result = subprocess.run(command + arguments, stdout=writer, stderr=stderr, timeout=600)
            os.close(writer)
            out = b""
        elif output == "file":
            with tempfile.TemporaryFile() as target:
                result = subprocess.run(command + arguments, stdout=target, stderr=stderr, timeout=600)
                target.seek(0)
                out = target.read()
        else:
            with open(output, "wb") as target:
                result = subprocess.run(command + arguments, stdout=target, stderr=stderr, timeout=600)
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


def main(native, commands):
    total_failures = 0
    for launcher in commands:
        compared, failures = compare(native, shlex.split(launcher))
        total_failures += failures
        print(f"{launcher}: {compared} runs compared with the native build, {failures} differences")
    print("wasm end to end: " + ("every output, message and status the same" if total_failures == 0
                                 else f"{total_failures} differences"))
    return 1 if total_failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
