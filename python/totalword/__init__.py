"""TotalWord documents from Python: their text, HTML, Markdown and
OpenDocument, their facts and their paragraphs.

    >>> import totalword
    >>> with totalword.read("letter.tw") as document:
    ...     print(document.text())
    ...     document.save("letter.html", "html")
    >>> records = totalword.convert(["a.tw", "b.tw"], "md", "out/", jobs=4)

The package calls the conversion library libtotalword-convert.so through
ctypes, so every output is the totalword command's, byte for byte.
Failures raise :class:`Error` (or one of its subclasses), which carries the
message and the document's file name; those of the file system are also
OSErrors (a missing document is a FileNotFoundError).
"""

from ._core import Document, HeaderFooterLine, Info, Paragraph, Run, TabStop, convert, formats, read
from .errors import (
    DocumentIsADirectoryError,
    DocumentNotFoundError,
    DocumentPermissionError,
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

# The package's version: that of the conversion library it is made with
# (tw_version()), and of python/pyproject.toml.
__version__ = "0.1.0"

__all__ = [
    "Document",
    "Info",
    "HeaderFooterLine",
    "Paragraph",
    "Run",
    "TabStop",
    "read",
    "convert",
    "formats",
    "Error",
    "ModuleError",
    "OpenError",
    "DocumentNotFoundError",
    "DocumentIsADirectoryError",
    "DocumentPermissionError",
    "FormatError",
    "EncodingError",
    "OptionError",
    "ReadError",
    "NotTotalWordError",
    "WriteError",
    "InternalError",
]
