"""Batches beyond one machine: the conversion mapped over a Dask cluster.

    from distributed import Client
    import totalword.dask

    if __name__ == "__main__":  # a LocalCluster's workers import the script again
        client = Client("tcp://scheduler:8786")
        records = totalword.dask.convert(paths, "html", "/shared/out", client)

Every worker must see the documents and the output folder at the same
paths (a shared file system) and have this package and the conversion
library installed. Each task converts one batch of documents on its worker
and returns their records; a document that fails is recorded, never fails
the task. When a worker is lost, Dask runs its tasks again elsewhere: a
batch converted again writes the same outputs (atomically), and each
document has one record in the result.
"""

from __future__ import annotations

import math
import os
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _core

Planned = Tuple[str, str, Optional[str]]


def _convert_batch(
    batch: Sequence[Planned],
    format: str,
    encoding: str,
    show_commands: bool,
    page_breaks: bool,
    strict: bool,
    sync: bool,
) -> List[Dict[str, Any]]:
    # Runs on a worker: one document after another (the worker's threads run
    # other batches), the outputs synced before the records go back.
    options = _core._Options(format, encoding, show_commands, page_breaks, strict)
    return _core._run_planned(batch, options, None, 1, sync)


def _batches(planned: List[Planned], size: int) -> List[List[Planned]]:
    return [planned[start:start + size] for start in range(0, len(planned), size)]


def convert(
    paths: Union[_core.PathLike, Iterable[_core.PathLike]],
    format: str,
    out_dir: _core.PathLike,
    client: Any,
    *,
    batch_size: Optional[int] = None,
    encoding: str = "437",
    show_commands: bool = False,
    page_breaks: bool = True,
    strict: bool = False,
    sync: bool = True,
) -> List[Dict[str, Any]]:
    """Converts the documents (paths, or one path) into out_dir on the
    workers of client (a distributed.Client); one record per document, in
    the order given, with the fields of the command's --report (see
    totalword.convert).

    batch_size documents make one task (default: about four tasks per
    worker thread, at most 500 documents a task). The outputs are named as
    totalword.convert names them; out_dir must be the same folder for
    every worker.
    """
    given = _core._paths(paths)
    # Workers may run in other folders: they get absolute paths; the records
    # name the documents as given.
    planned = _core._plan([os.path.abspath(path) for path in given], format, os.path.abspath(os.fspath(out_dir)))
    if not planned:
        return []
    if batch_size is None:
        # About four tasks per worker thread: the load evens out and a lost
        # worker costs little, while scheduling stays a small part of a task.
        threads = sum(w.get("nthreads", 1) for w in client.scheduler_info().get("workers", {}).values()) or 1
        batch_size = max(1, min(500, math.ceil(len(planned) / (4 * threads))))
    batches = _batches(planned, batch_size)
    futures = client.map(
        _convert_batch,
        batches,
        format=format,
        encoding=encoding,
        show_commands=show_commands,
        page_breaks=page_breaks,
        strict=strict,
        sync=sync,
        pure=False,
    )
    records: List[Dict[str, Any]] = []
    for batch_records in client.gather(futures):
        records.extend(batch_records)
    for record, path in zip(records, given):
        record["path"] = path
    return records
