"""totalword.read and totalword.convert: the command's bytes and records,
the failures as exceptions, documents on several threads."""

from __future__ import annotations

import json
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


@pytest.mark.parametrize(
    "case",
    ["missing", "folder", "damaged", "format"],
)
def test_failures_raise_with_the_message_and_the_file_name(case: str, tmp_path: Path, damaged: Path) -> None:
    if case == "missing":
        path, error, message = tmp_path / "missing.tw", totalword.OpenError, "no such file"
        call = lambda: totalword.read(path)  # noqa: E731
    elif case == "folder":
        path, error, message = tmp_path, totalword.OpenError, "directory"
        call = lambda: totalword.read(path)  # noqa: E731
    elif case == "damaged":
        path, error, message = damaged, totalword.NotTotalWordError, "does not look like a TotalWord document"
        call = lambda: totalword.read(path, strict=True).text()  # noqa: E731
    else:
        path, error, message = EXAMPLES[0], totalword.FormatError, "docx"
        call = lambda: totalword.read(path).convert("docx")  # noqa: E731
    with pytest.raises(error) as raised:
        call()
    assert isinstance(raised.value, totalword.Error)
    assert message in raised.value.message
    assert raised.value.filename == str(path)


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


def test_help_shows_the_docstrings() -> None:
    for thing in (totalword, totalword.read, totalword.convert, totalword.Document.paragraphs, totalword.Error):
        assert thing.__doc__ and len(thing.__doc__.strip()) > 20
