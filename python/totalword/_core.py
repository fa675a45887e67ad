"""The workings of the totalword package: documents read through the
conversion library, their facts and paragraphs, and batches. The package
(__init__.py) exports what users call; the rest here is private.
"""

from __future__ import annotations

import ctypes
import os
import stat
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path
from typing import Any, BinaryIO, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union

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
    _open_error,
)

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


def _last_message(label: Optional[str]) -> str:
    """The calling thread's last message without the document's name that
    begins it (the exception's filename and a record's path carry it)."""
    message = _c.library().tw_last_error() or b""
    if label:
        prefix = os.fsencode(label) + b": "
        if message.startswith(prefix):
            message = message[len(prefix):]
    return message.decode("utf-8", "replace")


def _check(status: int, filename: Optional[str] = None, label: Optional[str] = None) -> None:
    """Raises the exception for a failed call. label is what the library
    names the document by in its messages (its path, or its name in memory)
    when that is not filename."""
    # The message is the calling thread's, so it is read at once, on it.
    if status == _c.TW_OK:
        return
    message = _last_message(label if label is not None else filename)
    number = _c.library().tw_last_errno() or None
    if status == _c.TW_ERROR_OPEN:
        raise _open_error(message, filename, number)
    kind = _ERRORS.get(status, Error)
    raise kind(message, filename, number) if issubclass(kind, OSError) else kind(message, filename)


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
class HeaderFooterLine:
    """A page header or footer line a HEAD or FOOT line sets, as ``totalword
    info`` lists it: the line it sets (1 to 9; 0: past the ninth, not
    kept), the pages it is for ("odd", "even" or "all"), its alignment,
    the page its HEAD or FOOT line stands on (from 1) and its text (read in
    code page 437, as info shows it; "" removes the line)."""

    line: int
    pages: str
    alignment: str
    page: int
    text: str


@dataclass(frozen=True)
class Info:
    """What reading a document tells about it: what ``totalword info``
    reports. ``pages`` is one more than the body's page breaks;
    ``layouts`` the layouts used, in the order of first use (layout 1,
    where the body starts, first); ``headers`` and ``footers`` the lines
    the document's HEAD and FOOT lines set, in document order."""

    bytes: int
    looks_like_totalword: bool
    layout_area_found: bool
    layout_area_offset: Optional[int]
    layout_records: int
    end_marker_seen: bool
    paragraphs: int
    characters: int
    page_breaks: int
    pages: int
    layouts: Tuple[int, ...]
    headers: Tuple[HeaderFooterLine, ...]
    footers: Tuple[HeaderFooterLine, ...]

    @staticmethod
    def _from(facts: "_c.Facts", outline: ctypes.c_void_p) -> "Info":
        lib = _c.library()
        layouts = ctypes.POINTER(ctypes.c_uint)()
        layout_count = lib.tw_outline_layouts(outline, ctypes.byref(layouts))
        records = ctypes.POINTER(_c.HeaderFooterLineRecord)()
        lines = [records[i] for i in range(lib.tw_outline_lines(outline, ctypes.byref(records)))]

        def listed(role: int) -> Tuple[HeaderFooterLine, ...]:
            return tuple(
                HeaderFooterLine(
                    line=record.line,
                    pages=_PAGES[record.pages],
                    alignment=_ALIGNMENTS[record.alignment],
                    page=record.page,
                    text=ctypes.string_at(record.text, record.length).decode("utf-8"),
                )
                for record in lines
                if record.role == role
            )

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
            pages=lib.tw_outline_pages(outline),
            layouts=tuple(layouts[i] for i in range(layout_count)),
            headers=listed(_ROLES.index("header")),
            footers=listed(_ROLES.index("footer")),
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


def _source_of(source: Any, name: Optional[str]) -> Tuple[Optional[bytes], Optional[str], Optional[str]]:
    """What read() was given, as (its bytes, its path, its name): the bytes
    are None for a path the library opens itself (a regular file, or one
    that cannot be opened: the library says why)."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return bytes(source), name, name
    if hasattr(source, "read"):
        data = source.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("a document's file object must be opened in binary mode (open(path, 'rb')); its read() "
                            "gave " + type(data).__name__)
        given = getattr(source, "name", None)
        path = os.fsdecode(given) if isinstance(given, (str, bytes)) else None
        return bytes(data), path, name or (Path(path).name if path else None)
    path = os.fsdecode(os.fspath(source))
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return None, path, None
    if stat.S_ISREG(mode) or stat.S_ISDIR(mode):
        return None, path, None
    # A pipe or a device can be read once: its bytes are kept, so that every
    # method reads the same document and no descriptor stays open.
    try:
        with open(path, "rb") as opened:
            return opened.read(), path, name or Path(path).name
    except OSError as failure:
        raise _open_error("cannot open: " + (failure.strerror or str(failure)), path, failure.errno) from None


class Document:
    """An opened TotalWord document. Make it with :func:`read`.

    Each method reads the document anew through the filter. A document
    read from a path holds no open file between calls: each call opens the
    file again and reads it as it is then (a document opened from a pipe,
    a device, bytes or a file object keeps its bytes in memory instead).
    So a program may hold any number of documents. :meth:`close`, or the
    end of a ``with totalword.read(path) as document:`` block, releases a
    document at once (else that is done when it is collected); a closed
    document raises :class:`Error`.

    A document is used by one thread at a time; different documents may be
    used on different threads at once (the library releases the GIL while
    it converts).
    """

    def __init__(
        self,
        source: Union[PathLike, bytes, BinaryIO],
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
        data, self.filename, label = _source_of(source, name)
        # What the library names the document by in its messages.
        self._label = label if data is not None else self.filename
        if data is not None:
            self.name = label or "document"
            status = lib.tw_open_memory(data, len(data), label.encode() if label else None, module_path,
                                        ctypes.byref(self._handle))
        else:
            assert self.filename is not None
            self.name = Path(self.filename).name
            status = lib.tw_open_path(os.fsencode(self.filename), module_path, ctypes.byref(self._handle))
        self._check(status)
        try:
            # The options are checked now, so a bad code page or width fails
            # here, and with strict a file that is not a TotalWord document.
            options = self._options_for("text")
            if strict:
                outline = ctypes.c_void_p()
                self._check(lib.tw_outline_open(self._handle, options.handle, None, ctypes.byref(outline)))
                lib.tw_outline_close(outline)
        except BaseException:
            self.close()
            raise

    def _check(self, status: int) -> None:
        _check(status, self.filename, self._label)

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
        """Releases the document: the library's handle and, for a document
        in memory, its bytes. Closing a closed document does nothing; any
        other method of a closed document raises :class:`Error`."""
        handle = getattr(self, "_handle", None)
        if handle is not None and handle.value:
            self._lib.tw_close(handle)
        self._handle = None

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` was called."""
        return self._handle is None

    def __del__(self) -> None:
        self.close()

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *exc: object) -> None:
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
        self._check(status)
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
        self._check(status)
        return facts.output_bytes

    def info(self) -> Info:
        """What ``totalword info`` reports of the document: its facts, its
        pages, the layouts it uses, its header and footer lines."""
        facts = _c.Facts()
        outline = ctypes.c_void_p()
        self._check(self._lib.tw_outline_open(self._live(), None, ctypes.byref(facts), ctypes.byref(outline)))
        try:
            return Info._from(facts, outline)
        finally:
            self._lib.tw_outline_close(outline)

    def paragraphs(self) -> Iterator[Paragraph]:
        """Yields every paragraph, with its layout and runs, in document
        order: the body's paragraphs (those with role "body" are the text
        output's lines) and the page header and footer lines where their
        HEAD and FOOT lines stand (role "header" or "footer")."""
        iterator = ctypes.c_void_p()
        self._check(
            self._lib.tw_paragraphs_open(self._live(), self._options_for("text").handle, ctypes.byref(iterator))
        )
        try:
            while True:
                record = self._lib.tw_paragraphs_next(iterator)
                if not record:
                    # NULL also when reading failed on the way: the message says so.
                    if self._lib.tw_last_error():
                        self._check(_c.TW_ERROR_READ)
                    return
                role = _c.ParagraphRoleRecord()
                self._check(self._lib.tw_paragraphs_role(iterator, ctypes.byref(role)))
                text = ctypes.c_char_p()
                length = ctypes.c_size_t()
                self._check(self._lib.tw_paragraphs_text(iterator, ctypes.byref(text), ctypes.byref(length)))
                yield _paragraph(record.contents, role, ctypes.string_at(text, length.value).decode("utf-8"))
        finally:
            self._lib.tw_paragraphs_close(iterator)


def read(
    source: Union[PathLike, bytes, BinaryIO],
    encoding: str = "437",
    *,
    show_commands: bool = False,
    page_breaks: bool = True,
    strict: bool = False,
    width: Optional[int] = None,
    name: Optional[str] = None,
    module: Optional[PathLike] = None,
) -> Document:
    """Opens a document from a path, its bytes, or a binary file object
    (``open(path, "rb")``, ``io.BytesIO``; read to its end here).
    ``with totalword.read(path) as document:`` closes it at the block's end.

    encoding is the code page of characters 128 to 255 ("437", "850" or
    any name iconv knows); show_commands shows the command text;
    page_breaks=False leaves page breaks out; strict=True makes a file that
    does not look like a TotalWord document raise NotTotalWordError here
    (read() then reads the document once to see); width
    wraps the text output (text() and save as "text") at 20 to 1000
    columns, as ``totalword text --width N`` does (None: a line per
    paragraph); name names a document given as bytes or a file object
    (default: the file object's file name); module is the filter module's
    path (else TOTALWORD_MODULE, else the one beside the library).

    Raises OpenError for a file that cannot be opened (as
    DocumentNotFoundError, a FileNotFoundError, for a missing file;
    DocumentIsADirectoryError for a folder), EncodingError for an unknown
    code page, OptionError for a width out of range, NotTotalWordError with
    strict=True, ModuleError when the module cannot be loaded, TypeError for
    a file object opened in text mode.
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


def _convert_one(
    path: str, output: str, options: "_Options", module: Optional[bytes] = None
) -> Dict[str, Any]:
    """Converts path into output (its folder made already); the command's
    --report record of it. Never raises."""
    lib = _c.library()
    start = time.perf_counter()
    facts = _c.Facts()
    # One call into the library per document: threads wait for the GIL once.
    status = lib.tw_convert_file(os.fsencode(path), module, options.handle, os.fsencode(output), ctypes.byref(facts))
    # As in the command's record, the error names not the document (path does).
    error = _last_message(path) if status != _c.TW_OK else None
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


def _paths(paths: Union[PathLike, Iterable[PathLike]]) -> List[str]:
    """The documents' paths: one path alone, or each of an iterable."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        return [os.fsdecode(os.fspath(paths))]
    return [os.fsdecode(os.fspath(path)) for path in paths]


def _plan(paths: Iterable[PathLike], format: str, out_dir: PathLike) -> List[Tuple[str, str, Optional[str]]]:
    """Each document with its output below out_dir (its file name with the
    format's extension, as the command names a named file's output) and
    why it is not converted: None, or the output is already another
    document's (the later one fails, as in the command)."""
    extensions = formats()
    if format not in extensions:
        raise FormatError("no output format is named " + format)
    planned: List[Tuple[str, str, Optional[str]]] = []
    taken: Dict[str, str] = {}
    for path in _paths(paths):
        output = _output_path(out_dir, path, extensions[format])
        key = os.path.normpath(output)
        clash = "its output " + output + " is already the output of " + taken[key] if key in taken else None
        taken.setdefault(key, path)
        planned.append((path, output, clash))
    return planned


def _run_planned(
    planned: Sequence[Tuple[str, str, Optional[str]]],
    options: "_Options",
    module: Optional[bytes] = None,
    jobs: int = 1,
    sync: bool = True,
) -> List[Dict[str, Any]]:
    """Converts planned documents (from :func:`_plan`) on jobs threads; their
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
        return _convert_one(path, output, options, module)

    if jobs <= 1 or len(planned) <= 1:
        records = [run(item) for item in planned]
    else:
        with ThreadPoolExecutor(max_workers=min(jobs, len(planned))) as pool:
            records = list(pool.map(run, planned))
    if sync:
        _check(_c.library().tw_sync_outputs())
    return records


def convert(
    paths: Union[PathLike, Iterable[PathLike]],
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
    """Converts the documents (paths, or one path) into out_dir on jobs
    threads (default: one per core), as ``totalword FORMAT --out-dir
    OUT_DIR --report`` does.

    Returns one record per document, in the order given, with the fields
    of the command's report: path, output, status ("ok" or "failed"),
    looks_like_totalword (when ok), bytes, paragraphs, characters,
    output_bytes, milliseconds and error (when failed). A document that
    fails is recorded and never stops the others. Two documents whose
    outputs would be the same file: the later one fails. With sync (the
    default) the outputs are on stable storage when it returns.
    """
    planned = _plan(paths, format, out_dir)
    options = _Options(format, encoding, show_commands, page_breaks, strict)
    module_path = os.fsencode(module) if module is not None else None
    workers = jobs if jobs and jobs > 0 else (os.cpu_count() or 1)
    return _run_planned(planned, options, module_path, workers, sync)
