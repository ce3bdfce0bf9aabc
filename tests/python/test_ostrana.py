"""The Python module against the built ostrana-cli: the same records, label maps, messages and
exit statuses for the same image and options, whether the image comes as a file or as an array."""
import os
import struct
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import ostrana

CLI = os.environ["OSTRANA_CLI"]
DATA = os.environ["OSTRANA_TEST_DATA"]


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True)


def fnv1a64(labels):
    h = 0xCBF29CE484222325
    for byte in labels.astype("<i4").tobytes():
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def write_bmp(path, rgb):
    """A 24-bit bottom-up BMP of an (H, W, 3) array."""
    height, width, _ = rgb.shape
    stride = (width * 3 + 3) // 4 * 4
    rows = b"".join(rgb[y, :, ::-1].tobytes() + bytes(stride - width * 3) for y in range(height - 1, -1, -1))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0))
        f.write(rows)


@pytest.fixture(scope="module")
def cells(tmp_path_factory):
    """Discs of three stains on a noisy light background, as an array and as a BMP file."""
    rng = np.random.default_rng(7)
    height, width = 150, 210
    rgb = np.clip(rng.normal(200, 6, (height, width, 3)), 0, 255).astype(np.uint8)
    y, x = np.mgrid[0:height, 0:width]
    for k in range(14):
        cy, cx, r = rng.integers(12, height - 12), rng.integers(12, width - 12), rng.integers(4, 11)
        rgb[(y - cy) ** 2 + (x - cx) ** 2 <= r * r] = [(150, 40, 60), (60, 40, 150), (90, 160, 70)][k % 3]
    path = str(tmp_path_factory.mktemp("cells") / "cells.bmp")
    write_bmp(path, rgb)
    return rgb, path


CASES = [
    ("auto", dict(target_at=(30, 40)), ["--target-at", "30,40"]),
    ("auto", dict(target=(150, 40, 60), low=(-30, -30, -30), high=(30, 30, 30), min=20, max=300),
     ["--target", "150,40,60", "--low=-30,-30,-30", "--high", "30,30,30", "--min", "20", "--max", "300"]),
    ("auto", dict(target=(60, 40, 150), area=[(20, 20), (190, 25), (180, 130), (25, 120)]),
     ["--target", "60,40,150", "--area", "20,20 190,25 180,130 25,120"]),
    ("auto", dict(target=(90, 160, 70), table="summary", format="csv"),
     ["--target", "90,160,70", "--table", "summary", "--format", "csv"]),
    ("manual", dict(clicks=[(5, 5), (100, 70), (150, 40)]), ["--click", "5,5", "--click", "100,70", "--click", "150,40"]),
    ("auto", dict(target=(150, 40, 60), table="measures", pixel_size=0.5),
     ["--target", "150,40,60", "--table", "measures", "--pixel-size", "0.5"]),
]


@pytest.mark.parametrize("command,options,args", CASES)
def test_counts_are_ostrana_clis_from_a_file_and_from_an_array(cells, command, options, args):
    rgb, path = cells
    table = cli(command, *args, "--table", "summary", "--format", "tsv", path)
    assert table.returncode == 0, table.stderr
    header, line = table.stdout.decode().splitlines()
    expected_hash = dict(zip(header.split("\t"), line.split("\t")))["label_map_fnv1a64"]
    records = cli(command, *args, path).stdout.decode()
    records = "".join(records.splitlines(True)[0 if "json" in args else 1:])
    count = ostrana.count_manual if command == "manual" else ostrana.count_auto
    for image in (path, rgb, np.asfortranarray(rgb), ostrana.read_image(path)):
        result = count(image, name=path, **options)
        assert result.labels.shape == rgb.shape[:2] and result.labels.dtype == np.int32
        assert fnv1a64(result.labels) == expected_hash
        assert result.summary["label_map_fnv1a64"] == expected_hash
        assert result.records == records
        assert result.summary["regions"] == len(result.regions.get("label", []))
        assert set(np.unique(result.labels)) <= {-1, -2} | set(result.regions.get("label", np.array([])) - 1)
        if options.get("table") == "measures":
            # The measures' columns are the table's, value for value as ostrana-cli writes them.
            lines = [line.split("\t") for line in records.splitlines()]
            header = cli(command, *args, path).stdout.decode().splitlines()[0].split("\t")
            assert len(lines) == len(result.measures["label"]) > 0
            for k, name in enumerate(header[1:], 1):
                got = ["" if v is None else str(v) for v in result.measures[name]]
                want = [line[k] for line in lines]
                if name == "touches_edge":
                    assert ["yes" if v == "True" else "no" for v in got] == want
                elif name == "class":
                    assert got == want
                else:
                    assert [float(v) if v else v for v in got] == [float(v) if v else v for v in want], name


def test_the_columns_are_the_tables_with_rows_or_none(cells):
    rgb, path = cells
    for target, regions in (((150, 40, 60), True), ((1, 2, 3), False)):
        for table in ("regions", "measures"):
            args = ["--target", ",".join(map(str, target)), "--low=0,0,0", "--high", "0,0,0"]
            header = cli("auto", *args, "--table", table, path).stdout.decode().splitlines()[0].split("\t")
            result = ostrana.count_auto(rgb, target=target, low=(0, 0, 0), high=(0, 0, 0), table=table)
            columns = getattr(result, table)
            assert list(columns) == header[1:], (target, table)
            assert {len(c) for c in columns.values()} == {result.summary["regions"]}
            assert (result.summary["regions"] > 0) == regions
            assert list(result.to_pandas(table).columns) == header[1:]
    assert result.measures and not ostrana.count_auto(rgb, target=(1, 2, 3)).measures  # made when asked


def test_read_image_gives_the_planes_ostrana_cli_hashes():
    for name in ("rgb24.bmp", "pal8.bmp", "rgb16-565.bmp"):
        path = os.path.join(DATA, "bmpsuite", "g", name)
        rgb = ostrana.read_image(path)
        info = cli("info", path).stdout.decode().splitlines()[1].split("\t")
        assert rgb.dtype == np.uint8 and rgb.shape == (int(info[2]), int(info[1]), 3)
        result = ostrana.count_auto(rgb, target=(0, 0, 0), low=(0, 0, 0), high=(0, 0, 0), name=path)
        # The same pixels as ostrana-cli reads from the file: the same count on them.
        assert result.summary == ostrana.count_auto(path, target=(0, 0, 0), low=(0, 0, 0), high=(0, 0, 0)).summary


def test_errors_carry_ostrana_clis_message_and_status(cells, tmp_path):
    rgb, path = cells
    missing = str(tmp_path / "missing.bmp")
    cases = [
        (lambda: ostrana.count_auto(missing, target_at=(3, 3)), ["auto", "--target-at", "3,3", missing]),
        (lambda: ostrana.read_image(missing), ["info", missing]),
        (lambda: ostrana.count_auto(path, target_at=(3, 3), colour=1), ["auto", "--target-at", "3,3", "--colour", "1", path]),
        (lambda: ostrana.count_auto(rgb, target_at=(500, 3), name=path), ["auto", "--target-at", "500,3", path]),
        (lambda: ostrana.count_auto(path, target=(1, 2, 3), min=-4), ["auto", "--target", "1,2,3", "--min=-4", path]),
    ]
    for call, args in cases:
        expected = cli(*args)
        with pytest.raises(ostrana.OstranaError) as raised:
            call()
        assert raised.value.args == (expected.stderr.decode().rstrip("\n"), expected.returncode)
        assert (str(raised.value), raised.value.status) == raised.value.args
    with pytest.raises(ValueError):
        ostrana.count_auto(rgb[:, :, 0], target=(1, 2, 3))
    # An array of another type whose values a cast to bytes would change (wrap, or make
    # anything of) is refused, not counted as what it never held; so is a size past an int.
    for value, kind in ((-5, np.int32), (256, np.int64), (np.nan, np.float64), (255.5, np.float32), (1, np.complex64)):
        bad = rgb.astype(kind)
        bad[3, 4, 1] = value
        with pytest.raises(ValueError, match=r"^image: expected an \(H, W, 3\) array of 0 \.\. 255$"):
            ostrana.count_auto(bad, target=(1, 2, 3))
    with pytest.raises(ValueError, match="^image: expected at most 2147483647 rows and columns$"):
        ostrana.count_auto(np.broadcast_to(rgb[:1, :1], (1, 2**31, 3)), target=(1, 2, 3))
    # The files a batch names and checks are ostrana-cli's to write: asked for here, refused.
    for option in ("overlay", "labels", "rois", "geojson"):
        with pytest.raises(ostrana.OstranaError) as raised:
            ostrana.count_auto(rgb, target_at=(3, 3), **{option: str(tmp_path)})
        assert raised.value.args == (
            "ostrana-cli: --%s: not available from Python; run ostrana-cli for the files" % option, 2)
    assert os.listdir(tmp_path) == []


def test_an_array_in_any_layout_of_bytes_counts_as_its_c_ordered_copy(cells):
    rgb, _ = cells
    wide = np.concatenate([rgb, rgb[:, :1] // 2], axis=1)
    rgba = np.dstack([rgb, np.full(rgb.shape[:2], 9, np.uint8)])
    views = {
        "upside down": rgb[::-1],
        "mirrored": rgb[:, ::-1],
        "channels reversed": rgb[..., ::-1],
        "a crop": wide[11:-7, 5:-9],
        "every other pixel": wide[::2, ::2],
        "four bytes a pixel": rgba[..., :3],
        "one row repeated": np.broadcast_to(rgb[40], rgb.shape),
        "another type": rgb.astype(np.int32),
    }
    for what, view in views.items():
        copy = np.ascontiguousarray(view, dtype=np.uint8)
        for command, options in (("auto", dict(target_at=(30, 40))), ("manual", dict(clicks=[(100, 70)]))):
            count = ostrana.count_manual if command == "manual" else ostrana.count_auto
            got, want = count(view, **options), count(copy, **options)
            assert np.array_equal(got.labels, want.labels), what
            assert (got.records, got.summary) == (want.records, want.summary), what


def test_other_threads_run_while_an_image_is_counted(tmp_path):
    # The image is a named pipe: the count cannot open it before another thread opens it for
    # writing, and that thread runs Python only once count_auto is under way, so the count ends
    # at once only when the lock on Python's interpreter is let go during it. Held, the two
    # wait on each other until a process of its own opens the pipe after a minute.
    pipe = str(tmp_path / "pipe.bmp")
    os.mkfifo(pipe)
    fired = tmp_path / "watchdog-fired"
    watchdog = subprocess.Popen(["sh", "-c", 'sleep 60; : > "$1"; : > "$2"', "sh", str(fired), pipe])
    go = threading.Event()

    def writer():
        go.wait()
        os.close(os.open(pipe, os.O_WRONLY))

    thread = threading.Thread(target=writer)
    thread.start()
    interval = sys.getswitchinterval()
    # No switch to the writer until this thread lets the lock go of its own accord.
    sys.setswitchinterval(1000)
    try:
        go.set()
        with pytest.raises(ostrana.OstranaError) as raised:  # a pipe is no image file
            ostrana.count_auto(pipe, target_at=(3, 3))
    finally:
        sys.setswitchinterval(interval)
        watchdog.kill()
        watchdog.wait()
        # A writer still waiting for a reader (after the watchdog's open) is let through.
        reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
        thread.join()
        os.close(reader)
    assert not fired.exists(), "no other thread ran while the image was counted"
    assert raised.value.args[1] == 1


def test_counts_at_once_share_the_cores_out(tmp_path):
    # Two threads' counts held at the opening of their images (named pipes) until the cores
    # are seen shared between them; then let through.
    cores = len(os.sched_getaffinity(0))
    pipes = [str(tmp_path / ("pipe%d.bmp" % k)) for k in range(2)]
    failures = []

    def count(pipe):
        try:
            ostrana.count_auto(pipe, target_at=(3, 3))
        except ostrana.OstranaError as e:
            failures.append(e.status)

    assert ostrana._ostrana.cores_per_job() == cores
    threads = []
    for pipe in pipes:
        os.mkfifo(pipe)
        threads.append(threading.Thread(target=count, args=(pipe,)))
        threads[-1].start()
    shared = None
    for _ in range(6000):  # until both are under way, a minute at most
        shared = ostrana._ostrana.cores_per_job()
        if shared == max(1, cores // 2):
            break
        time.sleep(0.01)
    for pipe in pipes:
        os.close(os.open(pipe, os.O_WRONLY))
    for thread in threads:
        thread.join()
    assert shared == max(1, cores // 2) and failures == [1, 1]
    assert ostrana._ostrana.cores_per_job() == cores  # all of them again, for the next count alone


def test_settings_load_save_and_count_as_ostrana_clis_settings_file(cells, tmp_path):
    rgb, path = cells
    written = tmp_path / "written.ini"
    written.write_text("[operation]\nlow = -40,-40,-40\nmin = 15\n[mode2]\ntarget = 150,40,60\n")
    settings = ostrana.Settings.load(written)
    copy = tmp_path / "copy.ini"
    settings.save(copy)
    assert ostrana.Settings.load(copy).text == settings.text
    assert ostrana.Settings().text != settings.text  # the start values differ
    expected = cli("auto", "--settings", str(written), "--max", "400", "--table", "summary", path).stdout.decode()
    result = ostrana.count_auto(rgb, settings=settings, max=400, table="summary", name=path)
    assert result.records == expected.splitlines(True)[1]
    (tmp_path / "bad.ini").write_text("[operation]\nmin = many\n")
    with pytest.raises(ValueError, match="bad.ini"):
        ostrana.Settings.load(tmp_path / "bad.ini")
