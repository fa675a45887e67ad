"""What the tests of the Python package share: the command, the examples,
a damaged document. CMake's test registration sets the environment."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLES = [SOURCE / "examples" / (name + ".tw") for name in ("letter", "report", "minutes")]


def command() -> str:
    path = os.environ.get("TOTALWORD_CLI")
    if not path:
        pytest.fail("TOTALWORD_CLI names no totalword command (the tests run from ctest)")
    return path


def run_command(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([command(), *args], capture_output=True, timeout=600)


def command_output(format: str, document: Path, tmp_path: Path) -> bytes:
    target = tmp_path / (document.name + "." + format)
    done = run_command(format, str(document), "-o", str(target))
    assert done.returncode == 0, done.stderr
    return target.read_bytes()


def command_report(format: str, out_dir: Path, paths: list[str], *extra: str) -> list[dict]:
    done = run_command(format, "--out-dir", str(out_dir), "--report", "-", "-q", *extra, *paths)
    return [json.loads(line) for line in done.stdout.decode().splitlines()]


@pytest.fixture
def damaged(tmp_path: Path) -> Path:
    """The letter's first half: its layout area, at the end, is gone."""
    whole = EXAMPLES[0].read_bytes()
    path = tmp_path / "damaged.tw"
    path.write_bytes(whole[: len(whole) // 2])
    return path
