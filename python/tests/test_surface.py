"""What the package shows of itself: its version, the names it exports and
no others, and ctypes records laid out as the C header lays them out."""

from __future__ import annotations

import ctypes
import json
import os
import subprocess
import tomllib
import types

import totalword
from totalword import _library
from conftest import SOURCE


def test_the_version_is_the_librarys_and_the_projects() -> None:
    assert totalword.__version__ == _library.library().tw_version().decode()
    with open(SOURCE / "python" / "pyproject.toml", "rb") as project:
        assert totalword.__version__ == tomllib.load(project)["project"]["version"]


def test_dir_lists_the_exported_names_and_the_modules_only() -> None:
    shown = {name for name in dir(totalword) if not name.startswith("_")}
    modules = {name for name in shown if isinstance(getattr(totalword, name), types.ModuleType)}
    assert shown - modules == set(totalword.__all__)
    assert modules <= {"errors", "dask"}
    for helper in ("Any", "Dict", "ctypes", "os", "time", "annotations", "plan", "run_planned", "convert_one"):
        assert helper not in shown
    assert all(hasattr(totalword, name) for name in totalword.__all__)


RECORDS = {
    "tw_facts": _library.Facts,
    "tw_tab_stop": _library.TabStopRecord,
    "tw_run": _library.RunRecord,
    "tw_paragraph": _library.ParagraphRecord,
    "tw_paragraph_role": _library.ParagraphRoleRecord,
    "tw_header_footer_line": _library.HeaderFooterLineRecord,
}


def test_the_ctypes_records_are_the_headers() -> None:
    done = subprocess.run([os.environ["TOTALWORD_ABI_LAYOUT"]], capture_output=True, timeout=60, check=True)
    layout = json.loads(done.stdout)
    assert set(layout["records"]) == set(RECORDS)
    for name, record in RECORDS.items():
        header = layout["records"][name]
        assert ctypes.sizeof(record) == header["size"], name
        fields = {field: [getattr(record, field).offset, getattr(record, field).size]
                  for field, _ in record._fields_}
        assert fields == header["fields"], name
    for status, value in layout["statuses"].items():
        assert getattr(_library, status) == value, status
