"""Runs the native tuplegen and each cross-built one on a table of command
lines and compares standard output, standard error and exit status byte for
byte. The one difference allowed is the documented 32-bit refusal: a row
larger than a 32-bit address space is refused before it is asked for.

Usage: byte_identity.py NATIVE-TUPLEGEN TARGET=COMMAND [TARGET=COMMAND ...]

A command starts one build's tuplegen: a cross build's tests/emulated/tuplegen
(which starts it under qemu-user, or for i386 through its own loader), or
qemu-<arch> and a static binary; or the WebAssembly module under Node
("node wasm/run_module.mjs build/wasm-module/tuplegen.wasm"). A target's
name starts with Debian's name for its architecture (arm64, armhf, i386,
s390x, ppc64el, riscv64, armel, amd64), or wasm32, as in "arm64-static"."""
import hashlib
import os
import shlex
import subprocess
import sys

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
# Bounded to 1 GiB, so that a 64-bit machine's request fails at once.
REFUSAL = ["-quiet", "2", "65534"]
ASKED = (b"tuplegen: Unable to get 34358689800 bytes of memory for a row of 4294836225 tuples of 2 samples each: "
         b"Cannot allocate memory\n")
REFUSED = b"tuplegen: A row of 4294836225 tuples of 2 samples each is too large for this machine's address space\n"
LIMIT = 1 << 30


def run(command, arguments, environment=None):
    result = subprocess.run(command + arguments, capture_output=True, env=environment, timeout=600)
    return result.returncode, hashlib.sha256(result.stdout).hexdigest(), len(result.stdout), result.stderr


THIRTY_TWO_BITS = ("armhf", "i386", "armel", "wasm32")


def architecture(target):
    return target.split("-", 1)[0]


def bounded(target, command):
    """The refusal case with the address space bounded as the target allows:
    the kernel's limit where the kernel runs it, qemu-user's reserved address
    space (given to the launcher, or read by qemu itself) for a 64-bit guest;
    a 32-bit guest under qemu is refused before it asks."""
    if architecture(target) in ("native", "amd64", "i386"):
        return run(["prlimit", f"--as={LIMIT}"] + command, REFUSAL)
    if architecture(target) in THIRTY_TWO_BITS:
        return run(command, REFUSAL)
    return run(command, REFUSAL, dict(os.environ, TUPLEGEN_ADDRESS_LIMIT=str(LIMIT), QEMU_RESERVED_VA=str(LIMIT)))


def main(native, targets):
    failures = 0
    expected = {tuple(case): run([native], case) for case in CASES}
    for target, launcher in (pair.split("=", 1) for pair in targets):
        command = shlex.split(launcher)
        for case in CASES:
            got = run(command, case)
            if got != expected[tuple(case)]:
                failures += 1
                print(f"{target}: tuplegen {' '.join(case)}: status {got[0]}, {got[2]} bytes out, "
                      f"stderr {got[3][:200]!r}; native: status {expected[tuple(case)][0]}, "
                      f"{expected[tuple(case)][2]} bytes, stderr {expected[tuple(case)][3][:200]!r}")
        status, _, size, err = bounded(target, command)
        want = REFUSED if architecture(target) in THIRTY_TWO_BITS else ASKED
        if (status, size, err) != (1, 0, want):
            failures += 1
            print(f"{target}: tuplegen {' '.join(REFUSAL)}: status {status}, {size} bytes out, stderr {err!r}")
        print(f"{target}: {len(CASES) + 1} command lines compared")
    native_refusal = bounded("native", [native])
    if native_refusal[0] != 1 or native_refusal[3] != ASKED:
        failures += 1
        print(f"native: tuplegen {' '.join(REFUSAL)}: {native_refusal}")
    print("byte identity: " + ("every output, message and status the same" if failures == 0 else
                               f"{failures} differences"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
