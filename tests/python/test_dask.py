"""Batches on a real Dask cluster on 127.0.0.1 (a scheduler and two workers as processes of their
own), against ostrana-cli on the same images: the same rows, the same bytes, one worker killed
in the middle of a batch."""
import io
import os
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pytest

import ostrana

distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")
pandas = pytest.importorskip("pandas", reason="python3-pandas is not installed")
import ostrana.dask  # noqa: E402

from test_ostrana import CLI, cli, write_bmp  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    port = free_port()
    address = "tcp://127.0.0.1:%d" % port
    log = tmp_path_factory.mktemp("dask")
    # A worker killed in the middle of a job leaves its temporary files: here, not in /tmp.
    env = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", ""), TMPDIR=str(log))
    common = ["--no-dashboard"]
    processes = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                   "--port", str(port), *common], env=env, stdout=subprocess.DEVNULL,
                                  stderr=open(log / "scheduler.log", "wb"))]
    for k in range(2):
        processes.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
                                           "--no-nanny", "--host", "127.0.0.1", "--local-directory", str(log), *common],
                                          env=env, stdout=subprocess.DEVNULL, stderr=open(log / ("worker%d.log" % k), "wb")))
    client = distributed.Client(address, timeout=60)
    client.wait_for_workers(2, timeout=60)
    yield address, client, processes[1:]
    client.close()
    for p in reversed(processes):
        p.kill()
        p.wait()


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    """Twenty-four images of discs, each of its own, and a name that is no file."""
    folder = tmp_path_factory.mktemp("batch")
    paths = []
    for k in range(24):
        rng = np.random.default_rng(k)
        size = 600
        rgb = np.full((size, size, 3), 200, np.uint8)
        y, x = np.mgrid[0:size, 0:size]
        for _ in range(40):
            cy, cx, r = rng.integers(20, size - 20, 2).tolist() + [int(rng.integers(5, 18))]
            rgb[(y - cy) ** 2 + (x - cx) ** 2 <= r * r] = (150, 40, 60)
        paths.append(str(folder / ("cells%02d.bmp" % k)))
        write_bmp(paths[-1], rgb)
    paths.insert(5, str(folder / "missing.bmp"))
    return paths


def test_count_files_gives_ostrana_clis_rows_in_the_order_of_the_paths(cluster, images):
    _, client, _ = cluster
    settings = ostrana.Settings("[operation]\nmin = 30\n")
    for table in ("summary", "regions"):
        frame = ostrana.dask.count_files(client, images, settings, table=table, target=(150, 40, 60))
        with open(os.path.join(os.path.dirname(images[0]), "settings.ini"), "w") as f:
            f.write(settings.text)
        run = cli("auto", "--settings", f.name, "--table", table, "--target", "150,40,60", *images)
        expected = pandas.read_csv(io.StringIO(run.stdout.decode()), sep="\t", dtype=str, keep_default_na=False)
        ok = frame[frame["message"] == ""].drop(columns="message").reset_index(drop=True)
        pandas.testing.assert_frame_equal(ok, expected)
        failed = frame[frame["message"] != ""]
        assert list(failed["file"]) == [images[5]]
        assert failed["message"].iloc[0] + "\n" == run.stderr.decode()
        assert list(dict.fromkeys(frame["file"])) == images  # the order of the paths
    # The two workers of the one machine share its cores out as ostrana-cli --jobs 2 does.
    shares = client.run(lambda: (len(os.sched_getaffinity(0)), ostrana._ostrana.cores_per_job()))
    assert len(shares) == 2 and all(share == max(1, cores // 2) for cores, share in shares.values()), shares


def test_the_command_prints_what_ostrana_cli_prints(cluster, images):
    address, _, _ = cluster
    env = dict(os.environ)
    for args in (["auto", "--target-at", "30,30", "--table", "summary", *images[:8]],
                 ["auto", "--target", "150,40,60", "--format", "json", "--min", "50", "--max", "10", *images[3:9]],
                 ["info", *images[:7]],
                 ["manual", "--click", "40,40", images[0]],
                 ["auto", "--target", "1,2", images[0]],
                 ["--version"]):
        expected = cli(*args)
        got = subprocess.run([sys.executable, "-m", "ostrana.dask", "--scheduler", address, *args],
                             capture_output=True, env=env)
        assert (got.returncode, got.stdout, got.stderr) == (expected.returncode, expected.stdout, expected.stderr), args


def test_a_worker_killed_in_the_middle_of_a_batch_costs_nothing(cluster, images):
    _, client, workers = cluster
    args = ["auto", "--target", "150,40,60", "--table", "summary", images[0]]
    seen = []
    for i, records, messages, status in ostrana.dask._batch(client, args, images, None):
        seen.append((i, records, messages, status))
        if len(seen) == 1:
            workers[0].send_signal(signal.SIGKILL)
            workers[0].wait()
    assert len(seen) > 1 and workers[0].returncode == -signal.SIGKILL
    assert sorted(i for i, *_ in seen) == list(range(len(images)))  # every image once
    expected = cli(*args[:-1], *images)
    got = b"".join(records for _, records, _, _ in sorted(seen))
    assert got == b"".join(expected.stdout.splitlines(True)[1:])
    assert "".join(messages for _, _, messages, _ in sorted(seen)) == expected.stderr.decode()
