"""totalword.dask.convert on a LocalCluster of 4 worker processes: a few
hundred generated documents, outputs equal to the local conversion's, a
damaged and a missing document recorded, and a worker killed while it
converts a document, the run still giving one record per document; one
path alone; the README's LocalCluster script run as users run it."""

from __future__ import annotations

import errno
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import pytest
from distributed import Client, LocalCluster

import totalword
import totalword.dask
from conftest import EXAMPLES, SOURCE

DEADLINE = 300.0  # seconds any one wait may take before the test fails


def open_writer(fifo: Path) -> int:
    """Opens fifo for writing once a reader has it open."""
    until = time.monotonic() + DEADLINE
    while True:
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.ENXIO or time.monotonic() > until:
                raise
            time.sleep(0.01)


def holds(pid: int, fifo: Path) -> bool:
    """Whether process pid (alive, not yet a zombie) has fifo open."""
    try:
        for fd in Path(f"/proc/{pid}/fd").iterdir():
            try:
                if os.readlink(fd) == str(fifo):
                    return True
            except OSError:
                continue
    except OSError:
        return False
    return False


def reader_of(fifo: Path) -> int:
    """The process that has fifo open (its open returns once a writer is
    there, so it may take a moment)."""
    until = time.monotonic() + DEADLINE
    while time.monotonic() < until:
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit() and int(entry.name) != os.getpid() and holds(int(entry.name), fifo):
                return int(entry.name)
        time.sleep(0.01)
    pytest.fail(f"no process has {fifo} open")


def without(record: dict, *keys: str) -> dict:
    return {key: value for key, value in record.items() if key not in keys}


def test_a_cluster_converts_as_locally_even_when_a_worker_dies(tmp_path: Path) -> None:
    documents = tmp_path / "documents"
    made = subprocess.run([os.environ["TOTALWORD_MAKE_BATCH"], "300", str(documents)], capture_output=True,
                          timeout=DEADLINE)
    assert made.returncode == 0, made.stderr
    generated = sorted(str(p) for p in documents.rglob("*.tw"))
    assert len(generated) == 300

    extra = tmp_path / "extra"
    extra.mkdir()
    whole = Path(generated[0]).read_bytes()
    (extra / "damaged.tw").write_bytes(whole[: len(whole) // 2])
    # The document a worker is killed over: a pipe, which holds its reader
    # until the test writes the document into it.
    fifo = extra / "slow.tw"
    os.mkfifo(fifo)
    twin = tmp_path / "twin" / "slow.tw"
    twin.parent.mkdir()
    letter = EXAMPLES[0].read_bytes()
    twin.write_bytes(letter)

    tail = [str(extra / "damaged.tw"), str(extra / "missing.tw")]
    paths = generated[:150] + [str(fifo)] + generated[150:] + tail
    local_paths = generated[:150] + [str(twin)] + generated[150:] + tail
    local = totalword.convert(local_paths, "html", tmp_path / "local", jobs=4)

    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        client.wait_for_workers(4, timeout=DEADLINE)
        result: dict = {}

        def run() -> None:
            try:
                result["records"] = totalword.dask.convert(paths, "html", tmp_path / "cluster", client,
                                                           batch_size=10)
            except BaseException as error:  # reported by the test thread
                result["error"] = error

        runner = threading.Thread(target=run)
        runner.start()

        writer = open_writer(fifo)
        workers = set(client.run(os.getpid).values())
        victim = reader_of(fifo)
        assert victim in workers
        os.kill(victim, signal.SIGKILL)
        os.close(writer)
        # Until the dying process has let go of the pipe, a writer would
        # still find it there as a reader.
        until = time.monotonic() + DEADLINE
        while holds(victim, fifo):
            assert time.monotonic() < until, "the killed worker still holds the pipe"
            time.sleep(0.01)
        # Dask runs the lost batch again on a worker: it opens the pipe anew.
        writer = open_writer(fifo)
        assert reader_of(fifo) != victim
        os.write(writer, letter)
        os.close(writer)

        runner.join(DEADLINE)
        assert not runner.is_alive(), "the run did not finish"
        assert "error" not in result, result.get("error")
        records = result["records"]
        with pytest.raises(ProcessLookupError):
            os.kill(victim, 0)

        # One path alone is a batch of one.
        one = totalword.dask.convert(str(twin), "html", tmp_path / "one", client)
        assert [without(r, "output", "milliseconds") for r in one] == \
            [without(local[150], "output", "milliseconds")]
        assert Path(one[0]["output"]).read_bytes() == Path(local[150]["output"]).read_bytes()

    assert [r["path"] for r in records] == paths
    for record, alone in zip(records, local):
        assert without(record, "path", "output", "milliseconds") == without(alone, "path", "output", "milliseconds")
        if record["status"] == "ok":
            assert Path(record["output"]).read_bytes() == Path(alone["output"]).read_bytes(), record["path"]
    produced = sorted(p.name for p in (tmp_path / "cluster").iterdir())
    assert produced == sorted(Path(r["output"]).name for r in records if r["status"] == "ok")
    assert records[-2]["status"] == "ok" and records[-2]["looks_like_totalword"] is False
    assert records[-1]["status"] == "failed" and records[-1]["error"] == "no such file"
    assert sum(r["status"] == "ok" for r in records) == 302


def readme_script(marker: str) -> str:
    """The README's indented code block that holds marker, dedented."""
    blocks, block = [], []
    for line in (SOURCE / "README.md").read_text(encoding="utf-8").splitlines():
        if line.startswith("    ") or (block and not line.strip()):
            block.append(line)
        elif block:
            blocks.append(block)
            block = []
    blocks.append(block)
    found = [textwrap.dedent("\n".join(b)) for b in blocks if any(marker in line for line in b)]
    assert len(found) == 1, f"the README has {len(found)} code blocks with {marker!r}"
    return found[0] + "\n"


def test_the_readmes_local_cluster_script_runs(tmp_path: Path) -> None:
    script = readme_script("LocalCluster(")
    assert 'if __name__ == "__main__":' in script
    (tmp_path / "example.py").write_text(script, encoding="utf-8")
    for example in EXAMPLES[:2]:
        (tmp_path / example.name).write_bytes(example.read_bytes())
    (tmp_path / "damaged.tw").write_bytes(EXAMPLES[2].read_bytes()[:100])
    done = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, capture_output=True, timeout=DEADLINE)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode().split("\n")[:3] == ["damaged.tw ok ", "letter.tw ok ", "report.tw ok "]
    for example in EXAMPLES[:2]:
        made = (tmp_path / "out" / example.name).with_suffix(".html").read_bytes()
        assert made == totalword.read(example).html().encode()
