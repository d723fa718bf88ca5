"""Runs the native tuplegen and each cross-built one on a table of command
lines and compares standard output, standard error and exit status byte for
byte. The one difference allowed is the documented 32-bit refusal: a row
larger than a 32-bit address space is refused before it is asked for. Each
build's tuplefold is compared alike with the native one (beside the native
tuplegen), on rows that the native programs make, 16-bit samples among them.

Usage: byte_identity.py NATIVE-TUPLEGEN BUILD [BUILD ...]

Each BUILD is a build folder, named in the report by its own name. What
starts its tuplegen comes from the build: a cross build with tests has
tests/emulated/tuplegen (which starts it under qemu-user, or for i386
through its own loader); any other runs under the qemu-user that its CMake
cache names (TUPLEGEN_QEMU), or as it is where there is none. Whether a
build is 32-bit comes from its binary's ELF class, so no list of
architectures is kept here. A target given as NAME=COMMAND instead is a
program that no build folder holds, the WebAssembly module under Node
("wasm32=node wasm/run_module.mjs build/wasm-module/tuplegen.wasm"): a
32-bit one, whose own 4 GiB memory is its bound. Its tuplefold is the same
command with the module beside it (tuplefold.wasm)."""
import os
import shlex
import subprocess
import sys

from streamed_run import run_hashed

CASES = [
    ["2", "1"],
    ["-tupletype", "RGB", "3", "2"],
    ["-quiet", "-tupletype", "RGB", "3", "15"],
    ["-quiet", "3", "63"],
    ["2", "300"],
    ["-quiet", "1", "65535"],
    ["-quiet", "-tupletype", "GRAYSCALE_ALPHA", "2", "4095"],
    ["-quiet", "24", "1"],
    ["-quiet", "12", "2"],
    # Messages in number, as the sweep's default runs give them.
    ["3", "63"],
    ["6", "15"],
    ["0", "1"],
    ["1", "65536"],
    ["3", "2", "1"],
    ["-bogus", "1", "1"],
    ["-quiet=1", "2", "1"],
    ["-tupletype"],
    ["4", "256"],
    ["-help"],
    ["-version"],
]
# tuplefold's cases: (the native tuplegen's arguments, the native
# tuplefold's options that make the input from its row or None, the options
# compared).
FOLD_CASES = [
    (["-tupletype", "RGB", "3", "15"], None, []),
    (["3", "63"], None, ["-hald"]),
    (["3", "15"], None, ["-cube"]),
    # A 16-bit Hald image's table, and a 16-bit row folded.
    (["3", "15"], ["-hald"], ["-cube"]),
    (["-tupletype", "GRAYSCALE", "1", "65535"], None, ["-width", "1024"]),
    (["2", "1"], None, ["-width", "3"]),
    (["3", "2"], None, ["-hald"]),
    (["4", "3"], None, ["-cube"]),
    # Tables resized, interpolated in double precision: a 16-bit Hald
    # image's and a .cube's numbers; the strip and the tiles.
    (["3", "15"], ["-hald"], ["-cube", "-size", "33"]),
    (["3", "15"], ["-cube"], ["-hald", "-level", "3"]),
    (["3", "15"], ["-cube"], ["-cube", "-size", "7"]),
    (["3", "15"], None, ["-strip", "-flip"]),
    (["3", "63"], ["-hald"], ["-tiles", "-size", "16"]),
    (["2", "1"], None, ["-fold"]),
    (["2", "1"], None, ["-version"]),
]
# Bounded to 1 GiB, so that a 64-bit machine's request fails at once.
REFUSAL = ["-quiet", "2", "65534"]
ASKED = (b"tuplegen: Unable to get 34358689800 bytes of memory for a row of 4294836225 tuples of 2 samples each: "
         b"Cannot allocate memory\n")
REFUSED = b"tuplegen: A row of 4294836225 tuples of 2 samples each is too large for this machine's address space\n"
LIMIT = 1 << 30


def run(command, arguments, environment=None, data=None):
    """Status, SHA-256 and length of standard output, and standard error."""
    status, length, digest, errors = run_hashed(command + arguments, data, environment=environment)
    return status, digest, length, errors


def fold_inputs(native):
    """Each fold case's input, made by the native programs."""
    native_fold = os.path.join(os.path.dirname(native), "tuplefold")
    inputs = []
    for arguments, making, _ in FOLD_CASES:
        data = subprocess.run([native, "-quiet", *arguments], capture_output=True, check=True).stdout
        if making is not None:
            data = subprocess.run([native_fold, *making], input=data, capture_output=True, check=True).stdout
        inputs.append(data)
    return native_fold, inputs


def cached(build, name):
    """The value of NAME in the build's CMake cache, or "" without one."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":", 1)[0] == name:
                return value
    return ""


class Target:
    """One build's tuplegen: how it starts, whether qemu-user runs it, and
    whether it is a 32-bit program (its ELF class, byte 4 of the file)."""

    def __init__(self, build):
        if "=" in build:
            self.name, command = build.split("=", 1)
            self.command = shlex.split(command)
            self.fold_command = self.command[:-1] + [
                os.path.join(os.path.dirname(self.command[-1]),
                             os.path.basename(self.command[-1]).replace("tuplegen", "tuplefold"))]
            self.thirty_two_bits, self.under_qemu, self.own_bound = True, False, True
            return
        self.own_bound = False
        self.name = os.path.basename(os.path.normpath(build))
        binary = os.path.join(build, "tuplegen")
        with open(binary, "rb") as elf:
            self.thirty_two_bits = elf.read(5)[4] == 1
        self.under_qemu = cached(build, "TUPLEGEN_QEMU_NAME") != ""
        launcher = os.path.join(build, "tests", "emulated", "tuplegen")
        fold_launcher = os.path.join(build, "tests", "emulated", "tuplefold")
        if os.path.exists(launcher):
            self.command = [launcher]
            self.fold_command = [fold_launcher]
        else:
            qemu = cached(build, "TUPLEGEN_QEMU")
            self.command = ([qemu] if qemu else []) + [binary]
            self.fold_command = ([qemu] if qemu else []) + [os.path.join(build, "tuplefold")]


def bounded(under_qemu, thirty_two_bits, command, own_bound=False):
    """The refusal case with the address space bounded as the target allows:
    the kernel's limit where the kernel runs it, qemu-user's reserved address
    space (given to the launcher, or read by qemu itself) for a 64-bit guest;
    a 32-bit guest under qemu is refused before it asks."""
    if own_bound:
        return run(command, REFUSAL)
    if not under_qemu:
        return run(["prlimit", f"--as={LIMIT}"] + command, REFUSAL)
    if thirty_two_bits:
        return run(command, REFUSAL)
    return run(command, REFUSAL, dict(os.environ, TUPLEGEN_ADDRESS_LIMIT=str(LIMIT), QEMU_RESERVED_VA=str(LIMIT)))


def main(native, builds):
    failures = 0
    expected = {tuple(case): run([native], case) for case in CASES}
    native_fold, inputs = fold_inputs(native)
    fold_expected = [run([native_fold], case[2], data=data) for case, data in zip(FOLD_CASES, inputs)]
    for target in (Target(build) for build in builds):
        command = target.command
        for case in CASES:
            got = run(command, case)
            if got != expected[tuple(case)]:
                failures += 1
                print(f"{target.name}: tuplegen {' '.join(case)}: status {got[0]}, {got[2]} bytes out, "
                      f"stderr {got[3][:200]!r}; native: status {expected[tuple(case)][0]}, "
                      f"{expected[tuple(case)][2]} bytes, stderr {expected[tuple(case)][3][:200]!r}")
        status, _, size, err = bounded(target.under_qemu, target.thirty_two_bits, command, target.own_bound)
        want = REFUSED if target.thirty_two_bits else ASKED
        if (status, size, err) != (1, 0, want):
            failures += 1
            print(f"{target.name}: tuplegen {' '.join(REFUSAL)}: status {status}, {size} bytes out, stderr {err!r}")
        if not os.path.exists(target.fold_command[-1]):
            failures += 1
            print(f"{target.name}: no tuplefold at {target.fold_command[-1]}")
        else:
            for case, data, want in zip(FOLD_CASES, inputs, fold_expected):
                got = run(target.fold_command, case[2], data=data)
                if got != want:
                    failures += 1
                    print(f"{target.name}: tuplefold {' '.join(case[2])} on tuplegen {' '.join(case[0])}: status "
                          f"{got[0]}, {got[2]} bytes out, stderr {got[3][:200]!r}; native: status {want[0]}, "
                          f"{want[2]} bytes, stderr {want[3][:200]!r}")
        print(f"{target.name}: {len(CASES) + 1} command lines of tuplegen, {len(FOLD_CASES)} of tuplefold compared")
    native_refusal = bounded(False, False, [native])
    if native_refusal[0] != 1 or native_refusal[3] != ASKED:
        failures += 1
        print(f"native: tuplegen {' '.join(REFUSAL)}: {native_refusal}")
    print("byte identity: " + ("every output, message and status the same" if failures == 0 else
                               f"{failures} differences"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
