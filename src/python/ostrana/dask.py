"""Batches of ostrana-cli's jobs on a Dask cluster (Dask's distributed scheduler).

    from dask.distributed import Client
    import ostrana, ostrana.dask
    client = Client("tcp://scheduler:8786")
    table = ostrana.dask.count_files(client, paths, ostrana.Settings.load("panel.ini"),
                                     table="summary", target_at=(40, 30))

One task an image, run by ostrana-cli's own job on whichever worker takes it; the results come
back as they finish and are put in the order of the paths. An image that fails is a row with
its message; a worker lost in the middle costs only its images, which the scheduler runs again
elsewhere. As a command, the same batch prints what ostrana-cli prints for the same arguments:

    python3 -m ostrana.dask --scheduler tcp://HOST:PORT auto|manual|info [OPTIONS] IMAGE...
"""
import io
import os
import sys
import tempfile
import urllib.parse

from . import _ostrana, cli_arguments


def _host(address):
    return urllib.parse.urlsplit(address).hostname


def _jobs_by_host(client):
    """The tasks that run at once on each machine of the cluster: its workers' threads."""
    jobs = {}
    for address, worker in client.scheduler_info()["workers"].items():
        jobs[_host(address)] = jobs.get(_host(address), 0) + worker["nthreads"]
    return jobs


def _share_cores(jobs_by_host):
    # The machine's cores shared out among the tasks that run on it at once, as ostrana-cli
    # --jobs shares them, rather than every task's threads on all of them.
    from distributed import get_worker

    try:
        worker = get_worker()
    except ValueError:  # not on a worker
        return
    _ostrana.share_cores(jobs_by_host.get(_host(worker.address), worker.state.nthreads))


def _job(args, image, settings_text, jobs_by_host=None):
    """One image's job on a worker: (records, messages, status) as ostrana-cli gives them."""
    if jobs_by_host is not None:
        _share_cores(jobs_by_host)
        _ostrana.reuse_memory(True)  # a worker's tasks are a batch
    if settings_text is None:
        return _run_job(args, image)
    with tempfile.TemporaryDirectory(prefix="ostrana-") as scratch:
        path = os.path.join(scratch, "settings.ini")
        _ostrana.write_settings(settings_text, path)
        return _run_job([args[0], "--settings", path] + args[1:], image)


def _run_job(args, image):
    try:
        out = _ostrana.run(args, None, False, image)
    except _ostrana.OstranaError as e:
        return b"", e.args[0] + "\n", e.args[1]
    return out["records"], out["messages"] + "\n" if out["messages"] else "", 0


def _batch(client, args, images, settings_text):
    """Yields (index, records, messages, status) of each image as its task finishes."""
    from dask.distributed import as_completed

    jobs = _jobs_by_host(client)
    futures = client.map(_job, [args] * len(images), images, [settings_text] * len(images), [jobs] * len(images),
                         pure=False)
    index = {f.key: i for i, f in enumerate(futures)}
    for future in as_completed(futures):
        yield (index[future.key],) + tuple(future.result())


def count_files(client, paths, settings=None, table="summary", command="auto", **options):
    """A pandas DataFrame of ostrana-cli's rows for `paths`, in their order, with a column
    "message" holding each image's messages (a failed image's row has only its file and them)."""
    import pandas

    paths = [os.fsdecode(p) for p in paths]
    # The command line of the batch's first image; each task puts its own image in its place.
    args = cli_arguments(command, paths[0] if paths else "image", dict(options, table=table, format="tsv"))
    header = _ostrana.inspect(args)["header"].decode("utf-8")
    results = [None] * len(paths)
    for i, records, messages, status in _batch(client, args, paths, settings.text if settings else None):
        results[i] = (records.decode("utf-8"), messages, status)
    frames = []
    for path, (records, messages, status) in zip(paths, results):
        if records:
            frame = pandas.read_csv(io.StringIO(header + records), sep="\t", dtype=str, keep_default_na=False)
        else:
            frame = pandas.DataFrame({"file": [path]})
        frame["message"] = messages.rstrip("\n")
        frames.append(frame)
    columns = header.rstrip("\n").split("\t") + ["message"]
    if not frames:
        return pandas.DataFrame(columns=columns)
    return pandas.concat(frames, ignore_index=True).reindex(columns=columns).fillna("")


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    scheduler = None
    if len(argv) >= 2 and argv[0] == "--scheduler":
        scheduler, argv = argv[1], argv[2:]
    elif argv and argv[0].startswith("--scheduler="):
        scheduler, argv = argv[0].split("=", 1)[1], argv[1:]
    if not scheduler:
        sys.stderr.write("usage: python3 -m ostrana.dask --scheduler tcp://HOST:PORT auto|manual|info [OPTIONS] IMAGE...\n")
        return 2
    out = sys.stdout.buffer
    try:
        plan = _ostrana.inspect(argv)
    except _ostrana.OstranaError as e:
        sys.stderr.write(e.args[0] + "\n")
        return e.args[1]
    if plan["text"]:
        out.write(plan["text"].encode("utf-8"))
        return 0
    if plan["warning"]:
        sys.stderr.write(plan["warning"] + "\n")
    from dask.distributed import Client

    images = plan["images"]
    status = 0
    with Client(scheduler) as client:
        out.write(plan["header"])
        out.flush()
        done = {}
        written = 0
        # Each image's messages and records in the order of the arguments, as soon as they are in.
        for i, records, messages, job_status in _batch(client, argv, images, None):
            done[i] = (records, messages, job_status)
            while written in done:
                records, messages, job_status = done.pop(written)
                sys.stderr.write(messages)
                sys.stderr.flush()
                out.write(records)
                out.flush()
                status = max(status, job_status)
                written += 1
    return status


if __name__ == "__main__":
    sys.exit(main())
