"""The package installed both ways finds its library by itself: by
cmake --install (beside the installed library) and by pip install ./python
offline (the library then named by TOTALWORD_CONVERT_LIBRARY)."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import EXAMPLES, SOURCE

PROBE = "import sys, totalword; sys.stdout.write(totalword.read(sys.argv[1]).text())"


def clean_environment(**extra: str) -> dict:
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "TOTALWORD_CONVERT_LIBRARY", "TOTALWORD_MODULE", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


def expected_letter() -> str:
    return (SOURCE / "examples" / "expected" / "letter.txt").read_text(encoding="utf-8")


def test_cmake_install_puts_the_package_beside_the_library(tmp_path: Path) -> None:
    prefix = tmp_path / "prefix"
    done = subprocess.run(["cmake", "--install", os.environ["TOTALWORD_BINARY_DIR"], "--prefix", str(prefix)],
                          capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr
    packages = [p.parent.parent for p in prefix.rglob("totalword/__init__.py")]
    assert len(packages) == 1, packages
    assert (packages[0] / "totalword" / "py.typed").exists()
    run = subprocess.run([sys.executable, "-c", PROBE, str(EXAMPLES[0])], capture_output=True, timeout=600,
                         env=clean_environment(PYTHONPATH=str(packages[0])), cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.decode() == expected_letter()


def test_pip_installs_the_package_offline(tmp_path: Path) -> None:
    # A copy of the source, so pip's build files stay out of the checkout.
    source = tmp_path / "source"
    shutil.copytree(SOURCE / "python", source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    target = tmp_path / "site"
    done = subprocess.run([sys.executable, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                           "--no-deps", "--quiet", "--target", str(target), str(source)],
                          capture_output=True, timeout=600, env=clean_environment(), cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (target / "totalword" / "py.typed").exists()
    run = subprocess.run([sys.executable, "-c", PROBE, str(EXAMPLES[0])], capture_output=True, timeout=600,
                         env=clean_environment(PYTHONPATH=str(target),
                                               TOTALWORD_CONVERT_LIBRARY=os.environ["TOTALWORD_CONVERT_LIBRARY"]),
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.decode() == expected_letter()
