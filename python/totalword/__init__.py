"""TotalWord documents from Python: their text, HTML, Markdown and
OpenDocument, their facts and their paragraphs.

    >>> import totalword
    >>> document = totalword.read("letter.tw")
    >>> print(document.text())
    >>> document.save("letter.html", "html")
    >>> records = totalword.convert(["a.tw", "b.tw"], "md", "out/", jobs=4)

The package calls the conversion library libtotalword-convert.so through
ctypes, so every output is the totalword command's, byte for byte.
Failures raise :class:`Error` (or one of its subclasses), which carries the
message and the document's file name.
"""

from __future__ import annotations

import ctypes
import os
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union

from . import _library as _c
from .errors import (
    EncodingError,
    Error,
    FormatError,
    InternalError,
    ModuleError,
    NotTotalWordError,
    OpenError,
    OptionError,
    ReadError,
    WriteError,
)

__all__ = [
    "Document",
    "Info",
    "Paragraph",
    "Run",
    "TabStop",
    "read",
    "convert",
    "formats",
    "Error",
    "ModuleError",
    "OpenError",
    "FormatError",
    "EncodingError",
    "OptionError",
    "ReadError",
    "NotTotalWordError",
    "WriteError",
    "InternalError",
]

PathLike = Union[str, "os.PathLike[str]"]

_ERRORS = {
    # The package passes no NULL, so a refused argument is a value out of range.
    _c.TW_ERROR_ARGUMENT: OptionError,
    _c.TW_ERROR_MODULE: ModuleError,
    _c.TW_ERROR_OPEN: OpenError,
    _c.TW_ERROR_FORMAT: FormatError,
    _c.TW_ERROR_ENCODING: EncodingError,
    _c.TW_ERROR_READ: ReadError,
    _c.TW_ERROR_NOT_TOTALWORD: NotTotalWordError,
    _c.TW_ERROR_WRITE: WriteError,
    _c.TW_ERROR_INTERNAL: InternalError,
}


def _check(status: int, filename: Optional[str] = None) -> None:
    # The message is the calling thread's, so it is read at once, on it.
    if status != _c.TW_OK:
        message = (_c.library().tw_last_error() or b"").decode("utf-8", "replace")
        raise _ERRORS.get(status, Error)(message, filename)


def formats() -> Dict[str, str]:
    """The output formats by name ("text", "html", "md", "odt", "fodt",
    "trace"), each with the extension of its files (".txt", ...)."""
    lib = _c.library()
    found: Dict[str, str] = {}
    index = 0
    while True:
        name = lib.tw_format_name(index)
        if name is None:
            return found
        found[name.decode()] = lib.tw_format_extension(index).decode()
        index += 1


class _Options:
    """One tw_options: the code page table is made once for all its uses."""

    def __init__(
        self,
        format: str,
        encoding: str,
        show_commands: bool,
        page_breaks: bool,
        strict: bool,
        filename: Optional[str] = None,
        width: int = 0,
    ) -> None:
        lib = _c.library()
        handle = ctypes.c_void_p()
        _check(lib.tw_options_new(ctypes.byref(handle)))
        self._lib = lib
        self.handle = handle
        _check(lib.tw_options_set_format(handle, format.encode()), filename)
        _check(lib.tw_options_set_encoding(handle, str(encoding).encode()), filename)
        _check(lib.tw_options_set_show_commands(handle, int(show_commands)), filename)
        _check(lib.tw_options_set_page_breaks(handle, int(page_breaks)), filename)
        _check(lib.tw_options_set_strict(handle, int(strict)), filename)
        if width < 0:
            raise OptionError("width: " + str(width) + " is negative", filename)
        _check(lib.tw_options_set_width(handle, width), filename)

    def __del__(self) -> None:
        handle = getattr(self, "handle", None)
        if handle is not None and handle.value:
            self._lib.tw_options_free(handle)
            self.handle = None


@dataclass(frozen=True)
class Info:
    """What reading a document tells about it (the command's ``info``)."""

    bytes: int
    looks_like_totalword: bool
    layout_area_found: bool
    layout_area_offset: Optional[int]
    layout_records: int
    end_marker_seen: bool
    paragraphs: int
    characters: int
    page_breaks: int

    @staticmethod
    def _from(facts: "_c.Facts") -> "Info":
        return Info(
            bytes=facts.bytes,
            looks_like_totalword=bool(facts.looks_like_totalword),
            layout_area_found=bool(facts.layout_area_found),
            layout_area_offset=facts.layout_area_offset if facts.layout_area_found else None,
            layout_records=facts.layout_records,
            end_marker_seen=bool(facts.end_marker_seen),
            paragraphs=facts.paragraphs,
            characters=facts.characters,
            page_breaks=facts.page_breaks,
        )


@dataclass(frozen=True)
class TabStop:
    """A tab stop: kind ("left", "right", "centre", "decimal"), position in
    twips from the paragraph's tab_origin, and a decimal stop's character."""

    kind: str
    position: int
    align_char: Optional[str] = None


@dataclass(frozen=True)
class Run:
    """Text in one style: UTF-8 text, attributes (a set of "bold",
    "italic", "underline", "strike", "superscript", "subscript"), font
    size in points, whether it is command text, and which of the
    paragraph's tab-separated segments it is in."""

    text: str
    attributes: frozenset
    font_size: int
    command: bool
    segment: int


@dataclass(frozen=True)
class Paragraph:
    """A paragraph with its layout (indents and line height in twips,
    alignment "left", "right", "centre" or "justified", tab stops) and its
    runs. ``text`` is the paragraph as the text output writes it (segments
    joined by tabs).

    ``role`` is "body", "header" or "footer": a page header or footer line
    (a HEAD or FOOT command line's text, which the text output leaves out
    of the body) comes where its command line stands. Such a line gives
    ``line``, the header's or footer's line it sets (1 to 9; 0: past the
    ninth, not kept), and ``pages``, "odd", "even" or "all"; without runs
    it removes that line. A body paragraph has line 0 and pages "all".
    ``page`` is the page the paragraph stands on, from 1.
    ``page_break_before`` is a page break between a body paragraph and the
    body paragraph before it (False for a header or footer line).
    """

    left_indent: int
    right_indent: int
    first_line_indent: int
    tab_origin: int
    alignment: str
    line_height: int
    font_size: int
    tabs: Tuple[TabStop, ...]
    runs: Tuple[Run, ...]
    segments: int
    continuation: bool
    page_break_before: bool
    role: str
    line: int
    pages: str
    page: int
    text: str


_ALIGNMENTS = ("left", "right", "centre", "justified")
_ROLES = ("body", "header", "footer")
_PAGES = ("all", "odd", "even")
_TAB_KINDS = ("left", "right", "centre", "decimal")
_ATTRIBUTES = ((1, "bold"), (2, "italic"), (4, "underline"), (8, "strike"), (16, "superscript"), (32, "subscript"))


def _paragraph(record: "_c.ParagraphRecord", role: "_c.ParagraphRoleRecord", text: str) -> Paragraph:
    tabs = tuple(
        TabStop(
            _TAB_KINDS[tab.kind],
            tab.position,
            tab.align_char.decode() if tab.align_char not in (b"", b"\0") else None,
        )
        for tab in (record.tabs[i] for i in range(record.tab_count))
    )
    runs = tuple(
        Run(
            text=ctypes.string_at(run.text, run.length).decode("utf-8"),
            attributes=frozenset(name for bit, name in _ATTRIBUTES if run.attributes & bit),
            font_size=run.font_size,
            command=bool(run.command),
            segment=run.segment,
        )
        for run in (record.runs[i] for i in range(record.run_count))
    )
    return Paragraph(
        left_indent=record.left_indent,
        right_indent=record.right_indent,
        first_line_indent=record.first_line_indent,
        tab_origin=record.tab_origin,
        alignment=_ALIGNMENTS[record.alignment],
        line_height=record.line_height,
        font_size=record.font_size,
        tabs=tabs,
        runs=runs,
        segments=record.segment_count,
        continuation=bool(record.continuation),
        page_break_before=bool(record.page_break_before),
        role=_ROLES[role.role],
        line=role.line,
        pages=_PAGES[role.pages],
        page=role.page,
        text=text,
    )


class Document:
    """An opened TotalWord document. Make it with :func:`read`.

    Each method reads the document anew through the filter. A document is
    used by one thread at a time; different documents may be used on
    different threads at once (the library releases the GIL while it
    converts).
    """

    def __init__(
        self,
        source: Union[PathLike, bytes],
        encoding: str = "437",
        *,
        show_commands: bool = False,
        page_breaks: bool = True,
        strict: bool = False,
        width: Optional[int] = None,
        name: Optional[str] = None,
        module: Optional[PathLike] = None,
    ) -> None:
        lib = _c.library()
        self._lib = lib
        self._handle = ctypes.c_void_p()
        self._settings = (str(encoding), show_commands, page_breaks, strict)
        self._width = width or 0
        self._options: Dict[Tuple[str, int], _Options] = {}
        module_path = os.fsencode(module) if module is not None else None
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source)
            self.filename: Optional[str] = name
            self.name = name or "document"
            status = lib.tw_open_memory(data, len(data), self.name.encode(), module_path, ctypes.byref(self._handle))
        else:
            self.filename = os.fspath(source)
            self.name = Path(self.filename).name
            status = lib.tw_open_path(os.fsencode(self.filename), module_path, ctypes.byref(self._handle))
        _check(status, self.filename)
        # The options are checked now, so a bad code page or width fails here.
        self._options_for("text")

    def _options_for(self, format: str, width: Optional[int] = None) -> _Options:
        # Only the text output wraps: the other formats share one options.
        chosen = (self._width if width is None else width) if format == "text" else 0
        options = self._options.get((format, chosen))
        if options is None:
            encoding, show_commands, page_breaks, strict = self._settings
            options = _Options(format, encoding, show_commands, page_breaks, strict, self.filename, chosen)
            self._options[(format, chosen)] = options
        return options

    def close(self) -> None:
        """Releases the document (also done when it is collected)."""
        if self._handle is not None and self._handle.value:
            self._lib.tw_close(self._handle)
        self._handle = None

    def __del__(self) -> None:
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def _live(self) -> ctypes.c_void_p:
        if self._handle is None:
            raise Error("the document is closed", self.filename)
        return self._handle

    def convert(self, format: str, width: Optional[int] = None) -> bytes:
        """The document in format (a name of :func:`formats`), as bytes;
        width as for :meth:`text`."""
        data = ctypes.POINTER(ctypes.c_char)()
        size = ctypes.c_size_t()
        status = self._lib.tw_convert_to_memory(
            self._live(), self._options_for(format, width).handle, ctypes.byref(data), ctypes.byref(size), None
        )
        _check(status, self.filename)
        try:
            return ctypes.string_at(data, size.value)
        finally:
            self._lib.tw_free(data)

    def text(self, width: Optional[int] = None) -> str:
        """The UTF-8 text: a line per paragraph, tabs, form feeds at page
        breaks; with width (20 to 1000 columns, as ``totalword text --width
        N``) each paragraph wrapped, keeping its indents and alignment.
        width None is the document's (from :func:`read`), 0 no wrapping.
        Raises OptionError for a width out of range."""
        return self.convert("text", width).decode("utf-8")

    def html(self) -> str:
        """One standalone HTML5 page."""
        return self.convert("html").decode("utf-8")

    def markdown(self) -> str:
        """CommonMark."""
        return self.convert("md").decode("utf-8")

    def save(self, path: PathLike, format: Optional[str] = None) -> int:
        """Writes the document in format to path, atomically (complete, or
        the file as it was); format defaults to the one path's extension
        names. Returns the bytes written."""
        if format is None:
            suffix = Path(path).suffix
            by_extension = {extension: name for name, extension in formats().items()}
            if suffix not in by_extension:
                raise FormatError("no output format has the extension " + repr(suffix), self.filename)
            format = by_extension[suffix]
        facts = _c.Facts()
        status = self._lib.tw_convert_to_file(
            self._live(), self._options_for(format).handle, os.fsencode(path), ctypes.byref(facts)
        )
        _check(status, self.filename)
        return facts.output_bytes

    def info(self) -> Info:
        """The facts reading the document gives (the command's info)."""
        facts = _c.Facts()
        _check(self._lib.tw_document_facts(self._live(), ctypes.byref(facts)), self.filename)
        return Info._from(facts)

    def paragraphs(self) -> Iterator[Paragraph]:
        """Yields every paragraph, with its layout and runs, in document
        order: the body's paragraphs (those with role "body" are the text
        output's lines) and the page header and footer lines where their
        HEAD and FOOT lines stand (role "header" or "footer")."""
        iterator = ctypes.c_void_p()
        _check(
            self._lib.tw_paragraphs_open(self._live(), self._options_for("text").handle, ctypes.byref(iterator)),
            self.filename,
        )
        try:
            while True:
                record = self._lib.tw_paragraphs_next(iterator)
                if not record:
                    failure = self._lib.tw_last_error()
                    if failure:
                        raise ReadError(failure.decode("utf-8", "replace"), self.filename)
                    return
                role = _c.ParagraphRoleRecord()
                _check(self._lib.tw_paragraphs_role(iterator, ctypes.byref(role)), self.filename)
                text = ctypes.c_char_p()
                length = ctypes.c_size_t()
                _check(
                    self._lib.tw_paragraphs_text(iterator, ctypes.byref(text), ctypes.byref(length)), self.filename
                )
                yield _paragraph(record.contents, role, ctypes.string_at(text, length.value).decode("utf-8"))
        finally:
            self._lib.tw_paragraphs_close(iterator)


def read(
    source: Union[PathLike, bytes],
    encoding: str = "437",
    *,
    show_commands: bool = False,
    page_breaks: bool = True,
    strict: bool = False,
    width: Optional[int] = None,
    name: Optional[str] = None,
    module: Optional[PathLike] = None,
) -> Document:
    """Opens a document from a path or from its bytes.

    encoding is the code page of characters 128 to 255 ("437", "850" or
    any name iconv knows); show_commands shows the command text;
    page_breaks=False leaves page breaks out; strict=True makes a file that
    does not look like a TotalWord document raise NotTotalWordError; width
    wraps the text output (text() and save as "text") at 20 to 1000
    columns, as ``totalword text --width N`` does (None: a line per
    paragraph); name names a document given as bytes; module is the filter
    module's path (else TOTALWORD_MODULE, else the one beside the library).

    Raises OpenError for a missing file or a folder, EncodingError for an
    unknown code page, OptionError for a width out of range, ModuleError
    when the module cannot be loaded.
    """
    return Document(
        source,
        encoding,
        show_commands=show_commands,
        page_breaks=page_breaks,
        strict=strict,
        width=width,
        name=name,
        module=module,
    )


def _output_path(out_dir: PathLike, path: str, extension: str) -> str:
    # As the command names a named file's output: its name, the format's extension.
    return os.path.join(os.fspath(out_dir), str(Path(Path(path).name).with_suffix(extension)))


def convert_one(
    path: str, output: str, options: "_Options", module: Optional[bytes] = None
) -> Dict[str, Any]:
    """Converts path into output (its folder made already); the command's
    --report record of it. Never raises."""
    lib = _c.library()
    start = time.perf_counter()
    facts = _c.Facts()
    # One call into the library per document: threads wait for the GIL once.
    status = lib.tw_convert_file(os.fsencode(path), module, options.handle, os.fsencode(output), ctypes.byref(facts))
    error = lib.tw_last_error().decode("utf-8", "replace") if status != _c.TW_OK else None
    milliseconds = (time.perf_counter() - start) * 1000.0
    ok = status == _c.TW_OK
    record: Dict[str, Any] = {"path": path, "output": output, "status": "ok" if ok else "failed"}
    if ok:
        record["looks_like_totalword"] = bool(facts.looks_like_totalword)
    record["bytes"] = facts.bytes
    record["paragraphs"] = facts.paragraphs
    record["characters"] = facts.characters
    record["output_bytes"] = facts.output_bytes if ok else 0
    record["milliseconds"] = round(milliseconds, 3)
    if not ok:
        record["error"] = error
    return record


def plan(paths: Iterable[PathLike], format: str, out_dir: PathLike) -> List[Tuple[str, str, Optional[str]]]:
    """Each document with its output below out_dir (its file name with the
    format's extension, as the command names a named file's output) and
    why it is not converted: None, or the output is already another
    document's (the later one fails, as in the command)."""
    extensions = formats()
    if format not in extensions:
        raise FormatError("no output format is named " + format)
    planned: List[Tuple[str, str, Optional[str]]] = []
    taken: Dict[str, str] = {}
    for given in paths:
        path = os.fspath(given)
        output = _output_path(out_dir, path, extensions[format])
        key = os.path.normpath(output)
        clash = "its output " + output + " is already the output of " + taken[key] if key in taken else None
        taken.setdefault(key, path)
        planned.append((path, output, clash))
    return planned


def run_planned(
    planned: Sequence[Tuple[str, str, Optional[str]]],
    options: "_Options",
    module: Optional[bytes] = None,
    jobs: int = 1,
    sync: bool = True,
) -> List[Dict[str, Any]]:
    """Converts planned documents (from :func:`plan`) on jobs threads; their
    records in order. Never raises for a document."""

    # Each output folder is made once, before the conversions.
    failed_folders: Dict[str, str] = {}
    for folder in sorted({os.path.dirname(output) for _, output, _ in planned}):
        try:
            if folder:
                os.makedirs(folder, exist_ok=True)
        except OSError as failure:
            failed_folders[folder] = "cannot make the folder " + folder + ": " + (failure.strerror or str(failure))

    def run(item: Tuple[str, str, Optional[str]]) -> Dict[str, Any]:
        path, output, clash = item
        clash = clash or failed_folders.get(os.path.dirname(output))
        if clash is not None:
            return {"path": path, "output": output, "status": "failed", "bytes": 0, "paragraphs": 0,
                    "characters": 0, "output_bytes": 0, "milliseconds": 0.0, "error": clash}
        return convert_one(path, output, options, module)

    if jobs <= 1 or len(planned) <= 1:
        records = [run(item) for item in planned]
    else:
        with ThreadPoolExecutor(max_workers=min(jobs, len(planned))) as pool:
            records = list(pool.map(run, planned))
    if sync:
        _check(_c.library().tw_sync_outputs())
    return records


def convert(
    paths: Iterable[PathLike],
    format: str,
    out_dir: PathLike,
    jobs: Optional[int] = None,
    *,
    encoding: str = "437",
    show_commands: bool = False,
    page_breaks: bool = True,
    strict: bool = False,
    sync: bool = True,
    module: Optional[PathLike] = None,
) -> List[Dict[str, Any]]:
    """Converts the documents into out_dir on jobs threads (default: one
    per core), as ``totalword FORMAT --out-dir OUT_DIR --report`` does.

    Returns one record per document, in the order given, with the fields
    of the command's report: path, output, status ("ok" or "failed"),
    looks_like_totalword (when ok), bytes, paragraphs, characters,
    output_bytes, milliseconds and error (when failed). A document that
    fails is recorded and never stops the others. Two documents whose
    outputs would be the same file: the later one fails. With sync (the
    default) the outputs are on stable storage when it returns.
    """
    planned = plan(paths, format, out_dir)
    options = _Options(format, encoding, show_commands, page_breaks, strict)
    module_path = os.fsencode(module) if module is not None else None
    workers = jobs if jobs and jobs > 0 else (os.cpu_count() or 1)
    return run_planned(planned, options, module_path, workers, sync)
