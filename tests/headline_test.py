"""Runs the README's recipe for every 24-bit colour as one 4096x4096 PNG,
exactly as the README prints it, and checks the picture with an independent
reader (OpenCV): 16,777,216 distinct colours, and at (x, y) the tuple that
counting gives for column 4096*y + x (red the most significant digit).

Usage: headline_test.py PATH-TO-TUPLEGEN README.md. Exits 77 (a skip) when
ImageMagick or OpenCV is missing, unless TUPLEGEN_REQUIRE_READERS=1."""
import os
import subprocess
import sys
import tempfile

TUPLEGEN, README = sys.argv[1], sys.argv[2]
REQUIRED = os.environ.get("TUPLEGEN_REQUIRE_READERS") == "1"


def unavailable(what):
    print(f"{what} is not installed: the recipe is not checked")
    sys.exit(1 if REQUIRED else 77)


def recipe():
    """The one indented README line that makes all-colours.png."""
    with open(README, encoding="utf-8") as text:
        lines = [line[4:].rstrip("\n") for line in text
                 if line.startswith("    ") and "convert pam:- all-colours.png" in line]
    if len(lines) != 1:
        sys.exit(f"README.md gives {len(lines)} recipes for all-colours.png, not one")
    return lines[0]


def main():
    try:
        import cv2
        import numpy as np
    except ImportError:
        unavailable("OpenCV for /usr/bin/python3 (python3-opencv)")
    if not os.path.exists("/usr/bin/convert"):
        unavailable("ImageMagick")

    command = recipe()
    with tempfile.TemporaryDirectory() as scratch:
        environment = dict(os.environ, PATH=os.path.dirname(os.path.abspath(TUPLEGEN)) + os.pathsep +
                           os.environ.get("PATH", ""))
        subprocess.run(["/bin/sh", "-c", command], cwd=scratch, env=environment, check=True)
        decoded = cv2.imread(os.path.join(scratch, "all-colours.png"), cv2.IMREAD_UNCHANGED)
    if decoded is None or decoded.shape != (4096, 4096, 3) or decoded.dtype != np.uint8:
        sys.exit(f"not a 4096x4096 8-bit RGB picture: {None if decoded is None else decoded.shape}")

    # OpenCV gives blue, green, red; the colour number is red, green, blue
    # as the digits of a base-256 number.
    colours = decoded[:, :, 2].astype(np.uint32) << 16
    colours |= decoded[:, :, 1].astype(np.uint32) << 8
    colours |= decoded[:, :, 0]
    del decoded
    distinct = np.unique(colours).size
    wrong = np.argwhere(colours != np.arange(4096 * 4096, dtype=np.uint32).reshape(4096, 4096))
    if distinct != 16777216 or wrong.size:
        sys.exit(f"{distinct} distinct colours; first wrong pixel (y, x): {wrong[:1].tolist()}")
    print(f"{command}\n4096x4096, {distinct} distinct colours, each where counting puts it")


if __name__ == "__main__":
    main()
