"""The package as users install it, each way with no package index and no
environment variables: the wheel (libraries inside) into a fresh venv,
pip install ./python beside a cmake --install of the library, and
cmake --install into the folder Debian's python3 searches for the prefix."""

from __future__ import annotations

import os
import platform
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from conftest import EXAMPLES, SOURCE

# Prints the letter's text, then where the conversion library was loaded from.
PROBE = ("import sys, totalword, totalword._library as l; sys.stdout.write(totalword.read(sys.argv[1]).text()); "
         "sys.stdout.write('\\0' + l.library()._name)")


def bare_environment(home: Path) -> dict:
    """What a user's fresh login has: no PYTHONPATH, no library variables."""
    return {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"}


def run(args: list, **kwargs) -> subprocess.CompletedProcess:
    done = subprocess.run([str(a) for a in args], capture_output=True, timeout=600, **kwargs)
    assert done.returncode == 0, (args, done.stdout, done.stderr)
    return done


def read_letter(python: Path, home: Path, cwd: Path) -> tuple[str, str]:
    """The letter's text as the installed package reads it, and the library's path."""
    done = run([python, "-c", PROBE, EXAMPLES[0]], env=bare_environment(home), cwd=cwd)
    text, library = done.stdout.decode().split("\0")
    return text, library


def expected_letter() -> str:
    return (SOURCE / "examples" / "expected" / "letter.txt").read_text(encoding="utf-8")


def cmake_install(prefix: Path, *, destdir: Path | None = None) -> None:
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir is not None:
        env["DESTDIR"] = str(destdir)
    run(["cmake", "--install", os.environ["TOTALWORD_BINARY_DIR"], "--prefix", prefix], env=env)


def the_wheel() -> Path:
    folder = os.environ.get("TOTALWORD_WHEEL_DIR")
    if not folder:
        pytest.fail("TOTALWORD_WHEEL_DIR names no wheel folder (TOTALWORD_BUILD_WHEEL is off)")
    wheels = sorted(Path(folder).glob("totalword-*.whl"))
    assert len(wheels) == 1, wheels
    return wheels[0]


def test_the_wheel_says_what_it_needs_and_carries_the_libraries() -> None:
    wheel = the_wheel()
    assert wheel.name == f"totalword-0.1.0-py3-none-linux_{platform.machine()}.whl"
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        metadata = archive.read("totalword-0.1.0.dist-info/WHEEL").decode()
    assert {"totalword/libtotalword-convert.so.0", "totalword/libtotalword.so.0", "totalword/py.typed"} <= names
    assert "Root-Is-Purelib: false" in metadata
    assert f"Tag: py3-none-linux_{platform.machine()}" in metadata


def test_the_wheel_in_a_fresh_venv_reads_a_document(tmp_path: Path) -> None:
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", venv], env=bare_environment(tmp_path))
    run([venv / "bin" / "pip", "install", "--no-index", "--quiet", the_wheel()], env=bare_environment(tmp_path))
    text, library = read_letter(venv / "bin" / "python", tmp_path, tmp_path)
    assert text == expected_letter()
    assert Path(library).parent == next((venv / "lib").glob("python3*/site-packages/totalword"))


def test_pip_install_of_the_source_finds_the_library_installed_beside_it(tmp_path: Path) -> None:
    # The README's way: a venv that sees Debian's setuptools and wheel, so
    # that pip builds with no isolation and no index.
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=bare_environment(tmp_path))
    cmake_install(venv)
    for installed in (venv / "lib").glob("python3*/site-packages/totalword"):
        shutil.rmtree(installed)  # the library stays; the package comes from pip
    source = tmp_path / "source"
    shutil.copytree(SOURCE / "python", source, ignore=shutil.ignore_patterns("tests", "__pycache__", "build",
                                                                             "*.egg-info"))
    run([venv / "bin" / "pip", "install", "--no-index", "--no-build-isolation", "--quiet", source],
        env=bare_environment(tmp_path), cwd=tmp_path)
    text, library = read_letter(venv / "bin" / "python", tmp_path, tmp_path)
    assert text == expected_letter()
    assert Path(library).parent.resolve() == (venv / "lib").resolve()


@pytest.mark.parametrize("prefix", ["/usr", "/usr/local"])
def test_cmake_install_puts_the_package_in_a_folder_python_searches(tmp_path: Path, prefix: str) -> None:
    stage = tmp_path / "stage"
    cmake_install(Path(prefix), destdir=stage)
    packages = [p.parent.relative_to(stage) for p in stage.rglob("totalword/__init__.py")]
    assert len(packages) == 1, packages
    searched = run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"],
                   env=bare_environment(tmp_path)).stdout.decode().splitlines()
    assert "/" + str(packages[0].parent) in searched


def test_cmake_install_into_home_local_imports_with_no_path_set(tmp_path: Path) -> None:
    home = tmp_path / "home"
    home.mkdir()
    cmake_install(home / ".local")
    text, library = read_letter(Path(sys.executable), home, tmp_path)
    assert text == expected_letter()
    assert Path(library).resolve().is_relative_to((home / ".local").resolve())
