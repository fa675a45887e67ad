"""The exceptions of the totalword package: one class per failure kind."""

from __future__ import annotations

from typing import Optional


class Error(Exception):
    """A conversion failed. ``message`` says why; ``filename`` names the
    document (None when no document was involved)."""

    def __init__(self, message: str, filename: Optional[str] = None) -> None:
        super().__init__(message)
        self.message = message
        self.filename = filename

    def __str__(self) -> str:
        return self.message


class ModuleError(Error):
    """The conversion library or the filter module cannot be found or loaded."""


class OpenError(Error):
    """The document cannot be opened: it is missing, a folder, or unreadable."""


class FormatError(Error, ValueError):
    """No output format has the name given."""


class EncodingError(Error, ValueError):
    """The code page is one iconv does not know."""


class OptionError(Error, ValueError):
    """An option's value is out of its range (a text width)."""


class ReadError(Error):
    """Reading the document failed."""


class NotTotalWordError(Error):
    """strict=True: the file does not look like a TotalWord document."""


class WriteError(Error):
    """Writing the output failed; the target is as it was before."""


class InternalError(Error):
    """Out of memory, or a failure the library did not expect."""
