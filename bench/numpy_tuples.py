"""Every tuple of DEPTH planes of 0..MAXVAL as a one-row PAM image, in NumPy:
the same image as tuplegen, for comparison."""
import sys

import numpy as np

depth, maxval = int(sys.argv[1]), int(sys.argv[2])
dtype = np.dtype(">u2") if maxval > 255 else np.dtype("u1")
axes = [np.arange(maxval + 1, dtype=dtype)] * depth
tuples = np.stack(np.meshgrid(*axes, indexing="ij"), axis=-1).reshape(-1, depth).astype(dtype, copy=False)
out = sys.stdout.buffer
out.write(b"P7\nWIDTH %d\nHEIGHT 1\nDEPTH %d\nMAXVAL %d\nENDHDR\n" % (len(tuples), depth, maxval))
out.write(memoryview(tuples).cast("B"))
