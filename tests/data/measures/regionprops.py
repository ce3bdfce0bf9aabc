#!/usr/bin/python3
"""scikit-image's regionprops on a label image, for the region measures' differential test.

usage: regionprops.py WIDTH HEIGHT LABELS RGB
LABELS: WIDTH*HEIGHT little-endian int32 (0 background, n region n); RGB: WIDTH*HEIGHT*3 bytes.
Prints one line per region present, fields separated by blanks, floats with 17 digits:
label area centroid_x centroid_y bbox_x bbox_y bbox_w bbox_h perimeter circularity
equivalent_diameter major_axis minor_axis orientation feret_max feret_min area_convex solidity
mean_r mean_g mean_b min_gray max_gray integrated_density touches_edge tie mixed
where tie is 1 when the two second central moments are exactly equal (from integer sums) and
mixed the sign of the mixed moment; feret_min is the narrowest caliper over the contour points
that feret_diameter_max uses (scipy's hull of them, the farthest point from each edge).
"""
import math
import sys

import numpy as np
from scipy.spatial import ConvexHull
from skimage.measure import find_contours, regionprops

w, h = int(sys.argv[1]), int(sys.argv[2])
labels = np.fromfile(sys.argv[3], dtype="<i4").reshape(h, w)
rgb = np.fromfile(sys.argv[4], dtype=np.uint8).reshape(h, w, 3)
r = rgb[..., 0].astype(np.float64)
g = rgb[..., 1].astype(np.float64)
b = rgb[..., 2].astype(np.float64)
gray = np.trunc((0.587 * g + 0.299 * r) + 0.114 * b).astype(np.int64)
intensity = np.dstack([rgb[..., 0].astype(np.int64), rgb[..., 1].astype(np.int64),
                       rgb[..., 2].astype(np.int64), gray])


def f(v):
    return repr(float(v))


for p in regionprops(labels, intensity_image=intensity):
    y0, x0, y1, x1 = p.bbox
    coords = p.coords
    n = len(coords)
    ys = [int(v) for v in coords[:, 0]]
    xs = [int(v) for v in coords[:, 1]]
    rows = n * sum(v * v for v in ys) - sum(ys) ** 2
    cols = n * sum(v * v for v in xs) - sum(xs) ** 2
    mixed = n * sum(a * c for a, c in zip(xs, ys)) - sum(xs) * sum(ys)
    perim = p.perimeter
    circ = 1.0 if perim == 0 else min(1.0, 4 * math.pi * p.area / (perim * perim))
    padded = np.pad(p.image_convex, 2, mode="constant", constant_values=0)
    pts = np.vstack(find_contours(padded, .5, fully_connected="high"))
    hull = ConvexHull(pts)
    width = math.inf
    for simplex in hull.simplices:
        a, c = pts[simplex[0]], pts[simplex[1]]
        e = c - a
        far = np.max(np.abs(e[0] * (pts[:, 1] - a[1]) - e[1] * (pts[:, 0] - a[0])))
        width = min(width, far / math.hypot(e[0], e[1]))
    mean = p.intensity_mean
    fields = [p.label, p.area, f(p.centroid[1]), f(p.centroid[0]), x0, y0, x1 - x0, y1 - y0, f(perim), f(circ),
              f(p.equivalent_diameter_area), f(p.axis_major_length), f(p.axis_minor_length), f(p.orientation),
              f(p.feret_diameter_max), f(width), p.area_convex, f(p.solidity), f(mean[0]), f(mean[1]), f(mean[2]),
              int(p.intensity_min[3]), int(p.intensity_max[3]), int(p.image_intensity[..., 3][p.image].sum()),
              int(x0 == 0 or y0 == 0 or x1 == w or y1 == h), int(rows == cols), (mixed > 0) - (mixed < 0)]
    print(" ".join(str(v) for v in fields))
