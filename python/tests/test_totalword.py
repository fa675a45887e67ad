"""totalword.read and totalword.convert: the command's bytes and records,
the failures as exceptions, documents on several threads, thousands of
documents held at once, documents from file objects and pipes."""

from __future__ import annotations

import dataclasses
import errno
import io
import json
import os
import pickle
import resource
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import totalword
from conftest import EXAMPLES, command_output, command_report, run_command


@pytest.mark.parametrize("document", EXAMPLES, ids=lambda p: p.stem)
def test_every_example_gives_the_commands_bytes(document: Path, tmp_path: Path) -> None:
    from_path = totalword.read(document)
    from_bytes = totalword.read(document.read_bytes(), name=document.name)
    for format, method in (("text", "text"), ("html", "html"), ("md", "markdown")):
        expected = command_output(format, document, tmp_path)
        assert getattr(from_path, method)().encode("utf-8") == expected, format
        assert getattr(from_bytes, method)().encode("utf-8") == expected, format
    for format in ("fodt", "odt"):
        saved = tmp_path / ("saved." + format)
        assert from_path.save(saved, format) == saved.stat().st_size
        assert saved.read_bytes() == command_output(format, document, tmp_path), format


def test_save_names_the_format_by_extension_and_info_gives_the_facts(tmp_path: Path) -> None:
    document = totalword.read(EXAMPLES[1])
    document.save(tmp_path / "report.md")
    assert (tmp_path / "report.md").read_bytes() == command_output("md", EXAMPLES[1], tmp_path)
    info = document.info()
    assert info.looks_like_totalword and info.layout_area_found and info.end_marker_seen
    assert info.bytes == EXAMPLES[1].stat().st_size
    assert info.paragraphs > 0 and info.characters > 0


def test_paragraphs_give_the_text_and_the_layout() -> None:
    for path in EXAMPLES:
        document = totalword.read(path)
        paragraphs = [p for p in document.paragraphs() if p.role == "body"]
        lines = "".join(("\f" if p.page_break_before else "") + p.text + "\n" for p in paragraphs)
        assert lines == document.text(), path.name
    report = list(totalword.read(EXAMPLES[1]).paragraphs())
    assert any(p.tabs for p in report)
    assert any("bold" in run.attributes for p in report for run in p.runs)
    assert {p.alignment for p in report} <= {"left", "right", "centre", "justified"}


@pytest.mark.parametrize("width", [24, 72])
@pytest.mark.parametrize("document", EXAMPLES, ids=lambda p: p.stem)
def test_text_at_a_width_is_the_commands(document: Path, width: int, tmp_path: Path) -> None:
    done = run_command("text", "--width", str(width), str(document), "-o", str(tmp_path / "command.txt"))
    assert done.returncode == 0, done.stderr
    expected = (tmp_path / "command.txt").read_bytes()
    assert expected != command_output("text", document, tmp_path)
    assert totalword.read(document).text(width=width).encode() == expected
    wrapped = totalword.read(document, width=width)
    assert wrapped.text().encode() == expected
    wrapped.save(tmp_path / "saved.txt")
    assert (tmp_path / "saved.txt").read_bytes() == expected
    assert wrapped.text(width=0).encode() == command_output("text", document, tmp_path)


@pytest.mark.parametrize("width", [19, 1001])
def test_a_width_the_command_refuses_raises(width: int) -> None:
    refused = str(width) + " not in range 20 to 1000"
    done = run_command("text", "--width", str(width), str(EXAMPLES[0]))
    assert done.returncode == 2 and refused in done.stderr.decode()
    with pytest.raises(totalword.OptionError) as raised:
        totalword.read(EXAMPLES[0]).text(width=width)
    assert refused in raised.value.message and raised.value.filename == str(EXAMPLES[0])
    with pytest.raises(ValueError):
        totalword.read(EXAMPLES[0], width=width)


@pytest.mark.parametrize("document", [EXAMPLES[2], EXAMPLES[0]], ids=lambda p: p.stem)
def test_header_and_footer_lines_are_paragraphs_as_info_lists_them(document: Path) -> None:
    done = run_command("info", "--json", str(document))
    assert done.returncode == 0, done.stderr
    info = json.loads(done.stdout)
    paragraphs = list(totalword.read(document).paragraphs())
    for role, listed in (("header", info["headers"]), ("footer", info["footers"])):
        lines = [
            {"line": p.line, "pages": p.pages, "alignment": p.alignment, "page": p.page, "text": p.text}
            for p in paragraphs
            if p.role == role
        ]
        assert lines == listed, role
    assert info["headers"]
    assert all(p.line == 0 and p.pages == "all" for p in paragraphs if p.role == "body")
    assert not any(p.page_break_before for p in paragraphs if p.role != "body")
    assert paragraphs[-1].page == info["pages"]


def test_a_code_page_and_command_text_are_options() -> None:
    minutes = EXAMPLES[2]
    shown = totalword.read(minutes, show_commands=True).text()
    assert shown.encode() == (minutes.parent / "expected" / "minutes.commands.txt").read_bytes()
    with pytest.raises(totalword.EncodingError) as raised:
        totalword.read(minutes, encoding="NO-SUCH-PAGE")
    assert "NO-SUCH-PAGE" in raised.value.message


# Each failure: what raises it, the exception's classes, the words of its
# message, its errno (None: not an OSError).
FAILURES = {
    "missing": (lambda tmp, damaged: (tmp / "missing.tw", lambda p: totalword.read(p)),
                (totalword.DocumentNotFoundError, totalword.OpenError, FileNotFoundError), "no such file",
                errno.ENOENT),
    "folder": (lambda tmp, damaged: (tmp, lambda p: totalword.read(p)),
               (totalword.DocumentIsADirectoryError, totalword.OpenError, IsADirectoryError), "directory",
               errno.EISDIR),
    # strict=True refuses the file when it is read, not when it is first converted.
    "damaged": (lambda tmp, damaged: (damaged, lambda p: totalword.read(p, strict=True)),
                (totalword.NotTotalWordError, ValueError), "does not look like a TotalWord document", None),
    "format": (lambda tmp, damaged: (EXAMPLES[0], lambda p: totalword.read(p).convert("docx")),
               (totalword.FormatError, ValueError), "docx", None),
}


@pytest.mark.parametrize("case", list(FAILURES))
def test_failures_raise_with_the_message_and_the_file_name(case: str, tmp_path: Path, damaged: Path) -> None:
    made, classes, message, number = FAILURES[case]
    path, call = made(tmp_path, damaged)
    with pytest.raises(classes[0]) as raised:
        call(path)
    error = raised.value
    assert isinstance(error, totalword.Error) and all(isinstance(error, kind) for kind in classes)
    assert message in error.message
    assert error.filename == str(path)
    assert str(error) == str(path) + ": " + error.message
    assert isinstance(error, OSError) == (number is not None)
    if number is not None:
        assert error.errno == number and error.strerror == error.message
    # As Dask sends it between processes.
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is type(error) and str(again) == str(error)
    assert getattr(again, "errno", None) == getattr(error, "errno", None)


def test_a_document_deleted_after_read_fails_at_its_next_use(tmp_path: Path) -> None:
    path = tmp_path / "letter.tw"
    path.write_bytes(EXAMPLES[0].read_bytes())
    document = totalword.read(path)
    path.unlink()
    with pytest.raises(FileNotFoundError) as raised:
        document.text()
    assert str(raised.value) == str(path) + ": no such file"


def test_thousands_of_documents_hold_no_descriptor(tmp_path: Path) -> None:
    expected = totalword.read(EXAMPLES[0]).text()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    # Far fewer descriptors than documents: one held per document fails at once.
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(256, hard), hard))
    try:
        documents = [totalword.read(EXAMPLES[0]) for _ in range(2000)]
        assert all(document.text() == expected for document in documents)
        with totalword.read(EXAMPLES[1]) as document:
            assert document.info().looks_like_totalword
        assert document.closed
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    with pytest.raises(totalword.Error, match="closed"):
        document.text()
    document.close()  # closing twice does nothing


def test_binary_file_objects_are_documents(tmp_path: Path) -> None:
    letter = EXAMPLES[0]
    expected = command_output("html", letter, tmp_path)
    with open(letter, "rb") as opened:
        document = totalword.read(opened)
    assert document.filename == str(letter) and document.name == letter.name
    assert document.html().encode() == expected  # titled by its file name, as the command does
    in_memory = totalword.read(io.BytesIO(letter.read_bytes()), name=letter.name)
    assert in_memory.html().encode() == expected
    with open(letter, "r", encoding="latin-1") as text_mode, pytest.raises(TypeError, match="binary mode"):
        totalword.read(text_mode)


def test_a_pipe_is_read_once_and_every_method_reads_it(tmp_path: Path) -> None:
    fifo = tmp_path / "letter.tw"
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: fifo.write_bytes(EXAMPLES[0].read_bytes()))
    writer.start()
    document = totalword.read(fifo)
    writer.join(60)
    assert not writer.is_alive()
    expected = (EXAMPLES[0].parent / "expected" / "letter.txt").read_text(encoding="utf-8")
    assert document.text() == expected and document.text() == expected
    assert document.info().looks_like_totalword


@pytest.mark.parametrize("document", EXAMPLES + ["damaged"], ids=lambda p: getattr(p, "stem", p))
def test_info_is_what_the_command_reports(document, damaged: Path) -> None:
    path = damaged if document == "damaged" else document
    done = run_command("info", "--json", str(path))
    reported = json.loads(done.stdout)
    info = totalword.read(path).info()
    assert info.looks_like_totalword == reported["totalword"]
    assert info.layout_area_offset == reported["layout_area_offset"]
    for name in ("bytes", "paragraphs", "characters", "page_breaks", "layout_records", "pages"):
        assert getattr(info, name) == reported[name], name
    assert list(info.layouts) == reported["layouts"]
    assert [dataclasses.asdict(line) for line in info.headers] == reported["headers"]
    assert [dataclasses.asdict(line) for line in info.footers] == reported["footers"]


def test_a_damaged_document_converts_when_not_strict(damaged: Path) -> None:
    document = totalword.read(damaged)
    assert document.text()
    assert not document.info().looks_like_totalword


def test_documents_convert_on_several_threads() -> None:
    alone = {(path, method): getattr(totalword.read(path), method)() for path in EXAMPLES
             for method in ("text", "html", "markdown")}
    work = list(alone) * 8

    def one(item):
        path, method = item
        return getattr(totalword.read(path), method)()

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(one, work))
    assert results == [alone[item] for item in work]


def _without_times(records: list[dict]) -> list[dict]:
    return [{key: value for key, value in record.items() if key != "milliseconds"} for record in records]


def test_convert_gives_the_commands_records_and_outputs(tmp_path: Path, damaged: Path) -> None:
    paths = [str(p) for p in EXAMPLES] + [str(damaged), str(tmp_path / "missing.tw")]
    # The command reports documents as they finish; the package in the order given.
    by_command = sorted(command_report("html", tmp_path / "command", paths, "-j", "2"),
                        key=lambda r: paths.index(r["path"]))
    by_python = totalword.convert(paths, "html", tmp_path / "python", jobs=3)
    for record in by_command:
        record["output"] = record["output"].replace("/command/", "/python/")
    assert _without_times(by_python) == _without_times(by_command)
    assert all(isinstance(r["milliseconds"], float) for r in by_python)
    for record in by_python:
        if record["status"] == "ok":
            made = Path(record["output"]).read_bytes()
            assert made == Path(record["output"].replace("/python/", "/command/")).read_bytes()
    assert [r["status"] for r in by_python] == ["ok", "ok", "ok", "ok", "failed"]
    assert by_python[3]["looks_like_totalword"] is False
    assert by_python[4]["error"] == "no such file"


def test_convert_takes_one_path(tmp_path: Path) -> None:
    listed = totalword.convert([str(EXAMPLES[0])], "md", tmp_path / "listed")
    for one in (str(EXAMPLES[0]), EXAMPLES[0]):
        alone = totalword.convert(one, "md", tmp_path / "alone")
        assert _without_times(alone) == [dict(_without_times(listed)[0], output=alone[0]["output"])]
        assert Path(alone[0]["output"]).read_bytes() == Path(listed[0]["output"]).read_bytes()


def test_help_shows_the_docstrings() -> None:
    for thing in (totalword, totalword.read, totalword.convert, totalword.Document.paragraphs, totalword.Error):
        assert thing.__doc__ and len(thing.__doc__.strip()) > 20
