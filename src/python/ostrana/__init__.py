"""Ostrana's cell counting in Python, on the same core as ostrana-cli.

    import ostrana
    image = ostrana.read_image("cells.tif")            # (H, W, 3) uint8
    result = ostrana.count_auto(image, target_at=(40, 30), min=20)
    result.summary["regions"], result.labels           # the summary table, the label image

The keyword options are ostrana-cli's, named without their leading dashes and with "_" for
"-" (target_at= for --target-at); a value is written as ostrana-cli takes it: a number, a
string, (R, G, B) or (X, Y), a list of points for area=, a list of clicks for count_manual.
Errors raise OstranaError with the message ostrana-cli gives (its .status is ostrana-cli's
exit status: 1 for an image that fails, 2 for a usage error).
"""
import json
import os
import tempfile

import numpy as np

from . import _ostrana

OstranaError = _ostrana.OstranaError
# An error's text is ostrana-cli's message (args[0]); its exit status (args[1]) is .status.
OstranaError.message = property(lambda self: self.args[0])
OstranaError.status = property(lambda self: self.args[1])
OstranaError.__str__ = lambda self: str(self.args[0])
__version__ = _ostrana.version

__all__ = ["OstranaError", "Result", "Settings", "count_auto", "count_manual", "read_image", "reuse_memory",
           "cli_arguments"]


def _value(value):
    if isinstance(value, (list, tuple)):
        if value and all(isinstance(v, (list, tuple)) for v in value):
            return " ".join(_value(v) for v in value)  # points: X,Y X,Y ...
        return ",".join(str(int(v)) for v in value)
    return str(value)


def cli_arguments(command, image_name, options, settings_path=None):
    """The ostrana-cli command line that the keyword `options` stand for."""
    args = [command]
    if settings_path is not None:
        args += ["--settings", settings_path]
    for name, value in options.items():
        if value is None:
            continue
        option = "--" + name.replace("_", "-")
        if name == "click":
            for point in value:
                args += [option, _value(point)]
        else:
            args += [option, _value(value)]
    args.append(image_name)
    return args


class Settings:
    """The settings file both programs read and write (ostrana-cli's --settings)."""

    def __init__(self, text=None):
        self.text = _ostrana.settings_text() if text is None else text

    @classmethod
    def load(cls, path):
        return cls(_ostrana.settings_text(os.fspath(path)))

    def save(self, path):
        _ostrana.write_settings(self.text, os.fspath(path))

    def __repr__(self):
        return "Settings(%r)" % self.text


_names = {}


def _columns(lines, table):
    # One JSON object for the image, its rows in the one list it holds; every column of the
    # table's header, rows or none. No lines: a table the run did not make.
    if not lines:
        return {}
    if table not in _names:
        header = _ostrana.inspect(["auto", "--target", "0,0,0", "--table", table, "image"])["header"].decode("utf-8")
        _names[table] = header.rstrip("\n").split("\t")[1:]  # the file is the image's
    rows = []
    for line in lines.splitlines():
        if line:
            rows += next((v for v in json.loads(line).values() if isinstance(v, list)), [])
    names = list(_names[table])
    for row in rows:
        for name in row:
            if name not in names:
                names.append(name)
    return {name: np.array([row.get(name) for row in rows]) for name in names}


class Result:
    """One image's count: the label image, the summary, the regions and their measures.

    The region and measure columns are made from the job's records when first asked for."""

    def __init__(self, native):
        self.labels = native["labels"]  # (H, W) int32, -1 where no region lies
        self.summary = json.loads(native["summary"])
        self.records = native["records"].decode("utf-8")  # what ostrana-cli writes for it
        self.messages = native["messages"]
        self._lines = {"regions": native["regions"], "measures": native["measures"]}
        self._columns = {}

    def _table(self, table):
        if table not in self._columns:
            self._columns[table] = _columns(self._lines.pop(table), table)
        return self._columns[table]

    @property
    def regions(self):
        return self._table("regions")

    @property
    def measures(self):
        """The measures' columns; made by the run when table="measures" is asked, else empty."""
        return self._table("measures")

    def to_pandas(self, table="measures"):
        import pandas

        return pandas.DataFrame(getattr(self, table))


def _run(command, image, settings, name, options, settings_path=None):
    if settings is not None:
        # ostrana-cli reads its settings from a file: a file of this call's own.
        with tempfile.TemporaryDirectory(prefix="ostrana-") as scratch:
            settings_path = os.path.join(scratch, "settings.ini")
            settings.save(settings_path)
            return _run(command, image, None, name, options, settings_path)
    if isinstance(image, (str, bytes, os.PathLike)):
        return Result(_ostrana.run(cli_arguments(command, os.fsdecode(image), options, settings_path)))
    return Result(_ostrana.run(cli_arguments(command, name, options, settings_path), np.asarray(image)))


def reuse_memory(on=True):
    """Keep the large buffers a count frees in the process, for the next image to reuse, as
    ostrana-cli keeps them for a batch (the pages are not faulted in afresh for every image).
    The process then holds on to the memory freed since: reuse_memory(False) gives it back to
    the system and restores the allocator's defaults."""
    _ostrana.reuse_memory(bool(on))


def read_image(path, page=1, range16="auto"):
    """Page `page` of an image file as an (H, W, 3) uint8 array, as both programs read it."""
    args = ["info", "--page", str(page), "--range16", _value(range16), os.fsdecode(path)]
    return _ostrana.run(args, None, True)["rgb"]


def count_auto(image, settings=None, name="image", **options):
    """Mode 2 (ostrana-cli auto) on an image file or an (H, W, 3) array named `name`."""
    return _run("auto", image, settings, name, options)


def count_manual(image, clicks, settings=None, name="image", **options):
    """Mode 1 (ostrana-cli manual): a click at each (X, Y) of `clicks`, in order."""
    return _run("manual", image, settings, name, dict(options, click=clicks))
