#!/usr/bin/env python3
"""The Python module's cost over ostrana-cli's (not a test: run by hand, it prints figures).

    PYTHONPATH=build/release/python python3 bench/python_bench.py build/release/ostrana-cli [SIDE] [IMAGES]

1. One SIDE x SIDE image (default 4096): the median wall time of ostrana-cli auto on the file,
   of ostrana.count_auto on the same file and on the same pixels as an array.
2. IMAGES names of that image (default 64, hard links): ostrana-cli --jobs 4 against
   ostrana.dask.count_files on a LocalCluster of 4 single-threaded worker processes.
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

import ostrana
import ostrana.dask


def write_bmp(path, rgb):
    height, width, _ = rgb.shape
    stride = (width * 3 + 3) // 4 * 4
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0))
        pad = bytes(stride - width * 3)
        for y in range(height - 1, -1, -1):
            f.write(rgb[y, :, ::-1].tobytes() + pad)


def median_seconds(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    cli = sys.argv[1]
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    rng = np.random.default_rng(1)
    rgb = np.full((side, side, 3), 200, np.uint8)
    for _ in range(side * side // 4000):  # discs of a stain, about a fifth of the area
        cy, cx = rng.integers(0, side, 2)
        r = int(rng.integers(4, 14))
        y0, y1, x0, x1 = max(cy - r, 0), min(cy + r + 1, side), max(cx - r, 0), min(cx + r + 1, side)
        y, x = np.ogrid[y0:y1, x0:x1]
        rgb[y0:y1, x0:x1][(y - cy) ** 2 + (x - cx) ** 2 <= r * r] = (150, 40, 60)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cells.bmp")
        write_bmp(path, rgb)
        args = ["auto", "--target", "150,40,60", "--table", "summary"]
        cli_time = median_seconds(lambda: subprocess.run([cli, *args, "--jobs", "1", path], check=True,
                                                         stdout=subprocess.DEVNULL), 7)
        file_time = median_seconds(lambda: ostrana.count_auto(path, target=(150, 40, 60), table="summary"), 7)
        array_time = median_seconds(lambda: ostrana.count_auto(rgb, target=(150, 40, 60), table="summary"), 7)
        print("%d x %d: ostrana-cli %.1f ms; count_auto on the file %.1f ms (%+.1f %%), on the array %.1f ms (%+.1f %%)"
              % (side, side, cli_time * 1e3, file_time * 1e3, (file_time / cli_time - 1) * 100,
                 array_time * 1e3, (array_time / cli_time - 1) * 100))

        paths = []
        for k in range(count):
            paths.append(os.path.join(folder, "cells%03d.bmp" % k))
            os.link(path, paths[-1])
        start = time.perf_counter()
        subprocess.run([cli, *args, "--jobs", "4", *paths], check=True, stdout=subprocess.DEVNULL)
        cli_rate = count / (time.perf_counter() - start)
        from dask.distributed import Client, LocalCluster

        with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            ostrana.dask.count_files(client, paths[:4], table="summary", target=(150, 40, 60))  # warm the workers
            start = time.perf_counter()
            ostrana.dask.count_files(client, paths, table="summary", target=(150, 40, 60))
            dask_rate = count / (time.perf_counter() - start)
        print("%d images: ostrana-cli --jobs 4 %.2f images/s; Dask, 4 workers %.2f images/s (%.2f x)"
              % (count, cli_rate, dask_rate, dask_rate / cli_rate))


if __name__ == "__main__":
    main()
