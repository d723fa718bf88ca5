"""Every tuple of DEPTH planes of 0..MAXVAL as a one-row PAM image, in NumPy:
the same bytes as tuplegen, written the fastest way found for NumPy.

The fastest planes (the inner ones) are filled once into a block of about
1 MiB by broadcasting each plane's values into a preallocated array of the
output sample type; the slower planes (the outer ones) are then set in that
block for each of their combinations, and the block is written out again.
Nothing is copied twice and memory stays at the size of the block. As
tuplegen does, it asks a pipe on standard output to hold 1 MiB.

Usage: numpy_tuples.py DEPTH MAXVAL > out.pam"""
import fcntl
import itertools
import os
import stat
import sys

import numpy as np

BLOCK_BYTES = 1 << 20

depth, maxval = int(sys.argv[1]), int(sys.argv[2])
levels = maxval + 1
dtype = np.dtype(">u2") if maxval > 255 else np.dtype("u1")

# As many inner planes as fit the block (at least one).
inner = 1
while inner < depth and levels ** (inner + 1) * depth * dtype.itemsize <= BLOCK_BYTES:
    inner += 1
outer = depth - inner

block = np.empty((levels,) * inner + (depth,), dtype=dtype)
values = np.arange(levels, dtype=dtype)
for plane in range(inner):
    shape = [1] * inner
    shape[plane] = levels
    block[..., outer + plane] = values.reshape(shape)
rows = block.reshape(-1, depth)

F_SETPIPE_SZ = 1031  # Linux's fcntl command; only advice
if stat.S_ISFIFO(os.fstat(1).st_mode):
    try:
        fcntl.fcntl(1, F_SETPIPE_SZ, 1 << 20)
    except OSError:
        pass

out = sys.stdout.buffer
out.write(b"P7\nWIDTH %d\nHEIGHT 1\nDEPTH %d\nMAXVAL %d\nENDHDR\n" % (levels ** depth, depth, maxval))
for prefix in itertools.product(range(levels), repeat=outer):
    if outer:
        rows[:, :outer] = prefix
    out.write(memoryview(rows).cast("B"))
out.flush()
