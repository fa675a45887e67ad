"""Packaging of totalword beyond what pyproject.toml says: the wheel's tags.

From a source checkout (pip install ./python) the package is pure Python
and finds the conversion library where it is installed. The build's wheel
target first puts libtotalword-convert.so.0 and the filter module
libtotalword.so.0 into totalword/, with the writer plugins
(python/CMakeLists.txt); the wheel then
carries them, and its tags say what they need.
"""

import platform
from pathlib import Path

from setuptools import Distribution, setup

CARRIED = sorted(path.name for path in (Path(__file__).resolve().parent / "totalword").glob("lib*.so.*"))

commands = {}
distribution = Distribution
try:
    # Debian's python3-wheel; without it setuptools builds no wheel at all.
    from wheel.bdist_wheel import bdist_wheel
except ImportError:
    bdist_wheel = None

if CARRIED and bdist_wheel is not None:

    class WithLibraries(Distribution):
        """The carried libraries make the package a platform one (installed
        into platlib, the wheel not pure), though it builds no extension."""

        def has_ext_modules(self) -> bool:
            return True

    class PlatformWheel(bdist_wheel):
        """A wheel for this machine's Linux and architecture, any Python 3."""

        def get_tag(self) -> tuple:
            # py3-none: the package loads the libraries through ctypes, so
            # it needs no Python ABI. linux_<arch>, not manylinux: the
            # conversion library links the system's libzip, librevenge and
            # libodfgen, which the manylinux policies do not allow.
            return ("py3", "none", "linux_" + platform.machine())

    commands["bdist_wheel"] = PlatformWheel
    distribution = WithLibraries

setup(cmdclass=commands, distclass=distribution)
