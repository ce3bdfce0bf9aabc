#!/usr/bin/env python3
"""The Python module's cost over ostrana-cli's (not a test: run by hand, it prints figures).

    PYTHONPATH=build/release/python python3 bench/python_bench.py build/release/ostrana-cli [SIDE] [IMAGES]

1. One SIDE x SIDE image (default 4096), in-process work against in-process work:
   ostrana-cli's per image is the time of a batch of 1 + 16 names of the image (--jobs 1)
   less that of a batch of 1, over 16 (the process's start and end left out); the module's is
   the median of count_auto on the file and on the same pixels as an array, imported and
   warmed first, and of the native call alone (the rest is the Python wrapper's).
2. IMAGES names of that image (default 64, hard links): ostrana-cli --jobs 4 against
   ostrana.dask.count_files on a LocalCluster of 4 single-threaded worker processes.
The machine's load average is printed with the figures.
"""
import os
import resource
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
        print("load average before: %.1f %.1f %.1f (%d cores)" % (os.getloadavg() + (os.cpu_count(),)))
        batch = []
        for k in range(16):
            batch.append(os.path.join(folder, "batch%02d.bmp" % k))
            os.link(path, batch[-1])

        def cli_batch(names):
            subprocess.run([cli, *args, "--jobs", "1", *names], check=True, stdout=subprocess.DEVNULL)

        def cost(call, children=False, repeats=5):
            """The median wall time of `call` and its mean processor time (every thread's), in ms."""
            who = resource.RUSAGE_CHILDREN if children else resource.RUSAGE_SELF
            before = resource.getrusage(who)
            wall = median_seconds(call, repeats)
            after = resource.getrusage(who)
            cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) / repeats
            return wall * 1e3, cpu * 1e3

        options = dict(target=(150, 40, 60), table="summary")
        native_args = ostrana.cli_arguments("auto", path, options)
        ostrana.count_auto(path, **options)  # the first call's faults
        # Rounds that take each figure in turn, so that a change of the machine's load falls
        # on all of them alike; the medians of the rounds.
        rounds = {}
        for _ in range(5):
            figures = {"cli one": cost(lambda: cli_batch([path]), True),
                       "cli many": cost(lambda: cli_batch([path] + batch), True)}
            figures["cli"] = tuple((m - o) / len(batch) for m, o in zip(figures["cli many"], figures["cli one"]))
            for reuse in (False, True):
                ostrana.reuse_memory(reuse)
                ostrana.count_auto(path, **options)
                figures["native", reuse] = cost(lambda: ostrana._ostrana.run(native_args))
                figures["file", reuse] = cost(lambda: ostrana.count_auto(path, **options))
                figures["array", reuse] = cost(lambda: ostrana.count_auto(rgb, **options))
            ostrana.reuse_memory(False)
            for name, value in figures.items():
                rounds.setdefault(name, []).append(value)
        med = {name: tuple(statistics.median(v[k] for v in values) for k in range(2)) for name, values in rounds.items()}
        cli_wall, cli_cpu = med["cli"]
        print("%d x %d, in process, wall (processor) ms an image:" % (side, side))
        print("  ostrana-cli %.1f (%.1f); a whole process of one image %.1f" % (cli_wall, cli_cpu, med["cli one"][0]))
        for reuse in (False, True):
            line = "  count_auto%s:" % (" after reuse_memory()" if reuse else "")
            for kind in ("file", "array"):
                wall, cpu = med[kind, reuse]
                line += " on the %s %.1f (%.1f): %+.1f %% (%+.1f %%);" % (
                    kind, wall, cpu, (wall / cli_wall - 1) * 100, (cpu / cli_cpu - 1) * 100)
            print(line + " the native call alone on the file %.1f" % med["native", reuse][0])

        paths = []
        for k in range(count):
            paths.append(os.path.join(folder, "cells%03d.bmp" % k))
            os.link(path, paths[-1])
        from dask.distributed import Client, LocalCluster

        def cli_rate():
            start = time.perf_counter()
            subprocess.run([cli, *args, "--jobs", "4", *paths], check=True, stdout=subprocess.DEVNULL)
            return count / (time.perf_counter() - start)

        with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            ostrana.dask.count_files(client, paths[:8], table="summary", target=(150, 40, 60))  # warm the workers

            def dask_rate():
                start = time.perf_counter()
                ostrana.dask.count_files(client, paths, table="summary", target=(150, 40, 60))
                return count / (time.perf_counter() - start)

            rates = [(cli_rate(), dask_rate()) for _ in range(3)]
        cli_median = statistics.median(r[0] for r in rates)
        dask_median = statistics.median(r[1] for r in rates)
        print("%d images (medians of 3 rounds): ostrana-cli --jobs 4 %.2f images/s; Dask, 4 workers %.2f images/s (%.2f x)"
              % (count, cli_median, dask_median, dask_median / cli_median))
        print("load average after: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
