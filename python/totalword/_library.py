"""Loading libtotalword-convert.so and declaring its C functions (ctypes).

The records below copy totalword/convert.h's structs field by field; the
package's tests check them against the header's layout (abi_layout.c)."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from pathlib import Path
from typing import Optional

LIBRARY_NAME = "libtotalword-convert.so.0"

# The statuses of totalword/convert.h.
TW_OK = 0
TW_ERROR_ARGUMENT = 1
TW_ERROR_MODULE = 2
TW_ERROR_OPEN = 3
TW_ERROR_FORMAT = 4
TW_ERROR_ENCODING = 5
TW_ERROR_READ = 6
TW_ERROR_NOT_TOTALWORD = 7
TW_ERROR_WRITE = 8
TW_ERROR_INTERNAL = 9


class Facts(ctypes.Structure):
    _fields_ = [
        ("bytes", ctypes.c_uint64),
        ("looks_like_totalword", ctypes.c_int),
        ("layout_area_found", ctypes.c_int),
        ("layout_area_offset", ctypes.c_uint64),
        ("layout_records", ctypes.c_size_t),
        ("end_marker_seen", ctypes.c_int),
        ("paragraphs", ctypes.c_size_t),
        ("characters", ctypes.c_size_t),
        ("page_breaks", ctypes.c_size_t),
        ("output_bytes", ctypes.c_uint64),
    ]


class TabStopRecord(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("position", ctypes.c_int32), ("align_char", ctypes.c_char)]


class RunRecord(ctypes.Structure):
    _fields_ = [
        ("text", ctypes.POINTER(ctypes.c_char)),
        ("length", ctypes.c_size_t),
        ("attributes", ctypes.c_uint),
        ("font_size", ctypes.c_uint),
        ("command", ctypes.c_int),
        ("segment", ctypes.c_size_t),
    ]


class ParagraphRecord(ctypes.Structure):
    _fields_ = [
        ("left_indent", ctypes.c_int32),
        ("right_indent", ctypes.c_int32),
        ("first_line_indent", ctypes.c_int32),
        ("tab_origin", ctypes.c_int32),
        ("alignment", ctypes.c_int),
        ("line_height", ctypes.c_uint32),
        ("font_size", ctypes.c_uint),
        ("tab_count", ctypes.c_size_t),
        ("tabs", ctypes.POINTER(TabStopRecord)),
        ("segment_count", ctypes.c_size_t),
        ("run_count", ctypes.c_size_t),
        ("runs", ctypes.POINTER(RunRecord)),
        ("continuation", ctypes.c_int),
        ("page_break_before", ctypes.c_int),
    ]


class ParagraphRoleRecord(ctypes.Structure):
    _fields_ = [
        ("role", ctypes.c_int),
        ("line", ctypes.c_uint),
        ("pages", ctypes.c_int),
        ("page", ctypes.c_size_t),
    ]


class HeaderFooterLineRecord(ctypes.Structure):
    _fields_ = [
        ("role", ctypes.c_int),
        ("line", ctypes.c_uint),
        ("pages", ctypes.c_int),
        ("alignment", ctypes.c_int),
        ("page", ctypes.c_size_t),
        ("text", ctypes.POINTER(ctypes.c_char)),
        ("length", ctypes.c_size_t),
    ]


def _candidates() -> list[str]:
    """Where the library is looked for, in order.

    TOTALWORD_CONVERT_LIBRARY when set (the only place then); the package's
    own folder, where a wheel carries the library; the install's library
    folder written by ``cmake --install``; the library folders of the prefix
    the package is installed in (``pip install ./python`` beside a
    ``cmake --install`` of the library: <prefix>/lib/python3.11/site-packages
    or <prefix>/lib/python3/dist-packages, the library in <prefix>/lib or
    <prefix>/lib/<multiarch>); the build trees of a source checkout this
    package sits in (python/ beside build/); last, the dynamic loader's own
    search (LD_LIBRARY_PATH, its cache).
    """
    given = os.environ.get("TOTALWORD_CONVERT_LIBRARY")
    if given:
        return [given]
    here = Path(__file__).resolve().parent
    found: list[str] = [str(here / LIBRARY_NAME)]
    try:
        from . import _install  # type: ignore[attr-defined]

        found.append(str((here / _install.LIBDIR / LIBRARY_NAME).resolve()))
    except ImportError:
        pass
    # here is <prefix>/lib/<python>/<site>/totalword: parents[2] is <prefix>/lib.
    if len(here.parents) > 2 and here.parent.name in ("site-packages", "dist-packages"):
        libdir = here.parents[2]
        multiarch = getattr(sys.implementation, "_multiarch", "")
        if multiarch:
            found.append(str(libdir / multiarch / LIBRARY_NAME))
        found.append(str(libdir / LIBRARY_NAME))
    checkout = here.parent.parent
    for preset in ("default", "release", "asan"):
        found.append(str(checkout / "build" / preset / "convert" / LIBRARY_NAME))
    found.append(LIBRARY_NAME)
    return found


_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def library() -> ctypes.CDLL:
    """The loaded conversion library (loaded once, on first use)."""
    global _library
    with _lock:
        if _library is not None:
            return _library
        reasons = []
        for candidate in _candidates():
            if "/" in candidate and not os.path.exists(candidate):
                continue
            try:
                loaded = ctypes.CDLL(candidate)
            except OSError as error:
                reasons.append(str(error))
                continue
            _declare(loaded)
            _library = loaded
            return loaded
        from .errors import ModuleError

        raise ModuleError(
            "cannot find " + LIBRARY_NAME + " (set TOTALWORD_CONVERT_LIBRARY to its path)"
            + (": " + "; ".join(reasons) if reasons else "")
        )


def _declare(lib: ctypes.CDLL) -> None:
    p = ctypes.c_void_p
    s = ctypes.c_char_p
    status = ctypes.c_int
    table = {
        "tw_last_error": (ctypes.c_char_p, []),
        "tw_last_errno": (ctypes.c_int, []),
        "tw_version": (ctypes.c_char_p, []),
        "tw_format_name": (ctypes.c_char_p, [ctypes.c_size_t]),
        "tw_format_extension": (ctypes.c_char_p, [ctypes.c_size_t]),
        "tw_options_new": (status, [ctypes.POINTER(p)]),
        "tw_options_free": (None, [p]),
        "tw_options_set_format": (status, [p, s]),
        "tw_options_set_encoding": (status, [p, s]),
        "tw_options_set_show_commands": (status, [p, ctypes.c_int]),
        "tw_options_set_page_breaks": (status, [p, ctypes.c_int]),
        "tw_options_set_json": (status, [p, ctypes.c_int]),
        "tw_options_set_strict": (status, [p, ctypes.c_int]),
        "tw_options_set_width": (status, [p, ctypes.c_uint]),
        "tw_open_path": (status, [s, s, ctypes.POINTER(p)]),
        "tw_open_memory": (status, [ctypes.c_char_p, ctypes.c_size_t, s, s, ctypes.POINTER(p)]),
        "tw_close": (None, [p]),
        "tw_convert_to_memory": (
            status,
            [p, p, ctypes.POINTER(ctypes.POINTER(ctypes.c_char)), ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(Facts)],
        ),
        "tw_convert_to_file": (status, [p, p, s, ctypes.POINTER(Facts)]),
        "tw_convert_file": (status, [s, s, p, s, ctypes.POINTER(Facts)]),
        "tw_sync_outputs": (status, []),
        "tw_free": (None, [p]),
        "tw_document_facts": (status, [p, ctypes.POINTER(Facts)]),
        "tw_paragraphs_open": (status, [p, p, ctypes.POINTER(p)]),
        "tw_paragraphs_next": (ctypes.POINTER(ParagraphRecord), [p]),
        "tw_paragraphs_role": (status, [p, ctypes.POINTER(ParagraphRoleRecord)]),
        "tw_paragraphs_text": (status, [p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]),
        "tw_paragraphs_close": (None, [p]),
        "tw_outline_open": (status, [p, p, ctypes.POINTER(Facts), ctypes.POINTER(p)]),
        "tw_outline_pages": (ctypes.c_size_t, [p]),
        "tw_outline_layouts": (ctypes.c_size_t, [p, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint))]),
        "tw_outline_lines": (ctypes.c_size_t, [p, ctypes.POINTER(ctypes.POINTER(HeaderFooterLineRecord))]),
        "tw_outline_close": (None, [p]),
    }
    for name, (restype, argtypes) in table.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
