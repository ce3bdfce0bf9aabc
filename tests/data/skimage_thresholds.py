# Reads histograms (256 counts a line) on standard input and prints, a line each, the floor of
# scikit-image's otsu, triangle, li, isodata, yen, mean and minimum thresholds of an 8-bit image
# with those counts, "none" where the method raises or gives no finite value; Yen also with the
# exact order of its criterion where numpy's logarithm orders them otherwise ("182/183").
import math
import sys
import warnings

import numpy as np
from skimage import filters

warnings.simplefilter("ignore")
methods = [
    filters.threshold_otsu,
    filters.threshold_triangle,
    filters.threshold_li,
    filters.threshold_isodata,
    filters.threshold_yen,
    filters.threshold_mean,
    filters.threshold_minimum,
]


def yen_exact_order(image):
    # threshold_yen's criterion without the logarithm of numpy's vector code, whose rounding
    # in single precision depends on the machine: the argmax of the logarithm's argument.
    counts = np.bincount(image, minlength=256).astype(float)
    nz = np.nonzero(counts)[0]
    counts = counts[nz[0]:nz[-1] + 1]
    if counts.size == 1:
        return int(nz[0])
    pmf = counts.astype(np.float32) / counts.sum()
    p1 = np.cumsum(pmf)
    p1_sq = np.cumsum(pmf ** 2)
    p2_sq = np.cumsum(pmf[::-1] ** 2)[::-1]
    arg = ((p1_sq[:-1] * p2_sq[1:]) ** -1) * (p1[:-1] * (1.0 - p1[:-1])) ** 2
    return int(nz[0] + arg.argmax())


for line in sys.stdin:
    counts = [int(v) for v in line.split()]
    image = np.repeat(np.arange(256, dtype=np.uint8), counts)
    out = []
    for method in methods:
        try:
            value = float(method(image))
            out.append(str(math.floor(value)) if math.isfinite(value) else "none")
        except Exception:
            out.append("none")
    # Yen as "NUMPY/EXACT" where the two orders disagree.
    if image.size and out[4] != "none" and int(out[4]) != yen_exact_order(image):
        out[4] += "/" + str(yen_exact_order(image))
    print(" ".join(out))
    sys.stdout.flush()
