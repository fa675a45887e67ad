"""The exceptions of the totalword package: one class per failure kind.

Failures of the file system are OSErrors as Python's own are: a missing
document is a FileNotFoundError, a folder an IsADirectoryError, an
unreadable file a PermissionError, each with ``errno`` and ``filename``.
"""

from __future__ import annotations

import errno as _errno
from typing import Any, Dict, Optional, Tuple, Type


class Error(Exception):
    """A conversion failed. ``message`` says why; ``filename`` names the
    document (None when no document, or a document in memory without a
    name, was involved); ``str()`` is "filename: message". The OSError
    subclasses also carry ``errno`` (None when the system gave none)."""

    def __init__(self, message: str, filename: Optional[str] = None, errno: Optional[int] = None) -> None:
        if isinstance(self, OSError):
            # OSError's own fields: errno, strerror (the message) and filename.
            OSError.__init__(self, errno, message, filename)
        else:
            super().__init__(message)
        self.message = message
        self.filename = filename

    def __str__(self) -> str:
        return self.filename + ": " + self.message if self.filename else self.message

    def __reduce__(self) -> Tuple[Any, ...]:
        # Picklable as it was made (Dask sends exceptions between processes).
        return (type(self), (self.message, self.filename, getattr(self, "errno", None)))


class ModuleError(Error, OSError):
    """The conversion library or the filter module cannot be found or loaded."""


class OpenError(Error, OSError):
    """The document cannot be opened: it is missing, a folder, or unreadable.
    Raised as one of the subclasses below when the system said why."""


class DocumentNotFoundError(OpenError, FileNotFoundError):
    """The document is missing (errno ENOENT)."""


class DocumentIsADirectoryError(OpenError, IsADirectoryError):
    """The path names a folder, not a document (errno EISDIR)."""


class DocumentPermissionError(OpenError, PermissionError):
    """The document may not be read (errno EACCES or EPERM)."""


class FormatError(Error, ValueError):
    """No output format has the name given."""


class EncodingError(Error, ValueError):
    """The code page is one iconv does not know."""


class OptionError(Error, ValueError):
    """An option's value is out of its range (a text width)."""


class ReadError(Error, OSError):
    """Reading the document failed."""


class NotTotalWordError(Error, ValueError):
    """strict=True: the file does not look like a TotalWord document."""


class WriteError(Error, OSError):
    """Writing the output failed; the target is as it was before."""


class InternalError(Error):
    """Out of memory, or a failure the library did not expect."""


_OPEN_ERRORS: Dict[int, Type[OpenError]] = {
    _errno.ENOENT: DocumentNotFoundError,
    _errno.EISDIR: DocumentIsADirectoryError,
    _errno.EACCES: DocumentPermissionError,
    _errno.EPERM: DocumentPermissionError,
}


def _open_error(message: str, filename: Optional[str], number: Optional[int]) -> OpenError:
    """The OpenError for a system error number, as OSError picks its subclass."""
    return _OPEN_ERRORS.get(number or 0, OpenError)(message, filename, number)
