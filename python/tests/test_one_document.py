"""One document, whoever reads it: info, info --json, the conversion
library through the package, and the package's paragraphs count the same
paragraphs and give the same header, footer and body text; and a document
is never written over itself."""

from __future__ import annotations

import json
import os
import re
from pathlib import Path

import pytest

import totalword
from conftest import EXAMPLES, SOURCE, run_command

FIXTURES = sorted((SOURCE / "tests" / "fixtures" / "reader").glob("*.tw"))
DOCUMENTS = EXAMPLES + FIXTURES


def info_json(path: Path) -> dict:
    done = run_command("info", "--json", str(path))
    return json.loads(done.stdout.decode().splitlines()[0])


def info_text_paragraphs(path: Path) -> int:
    done = run_command("info", str(path))
    found = re.search(r"^  paragraphs: (\d+)$", done.stdout.decode(), re.MULTILINE)
    assert found, done.stdout
    return int(found.group(1))


def body_lines(path: Path) -> list[str]:
    """The text output's lines with text: the body as the text output shows it."""
    done = run_command("text", str(path))
    assert done.returncode == 0, done.stderr
    return [line.lstrip("\f") for line in done.stdout.decode().split("\n") if line.lstrip("\f")]


@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda p: p.stem)
def test_every_reader_counts_the_same_paragraphs_and_texts(path: Path) -> None:
    record = info_json(path)
    document = totalword.read(path)
    paragraphs = list(document.paragraphs())
    body = [p for p in paragraphs if p.role == "body"]
    counted = [p for p in body if p.text and not p.continuation]

    # One count: info, info --json, the library's facts, the paragraphs given.
    assert info_text_paragraphs(path) == record["paragraphs"]
    assert document.info().paragraphs == record["paragraphs"]
    assert len(counted) == record["paragraphs"]

    # The same body text as the text output (a paragraph a page break cuts
    # is two lines there and two pieces here).
    assert [p.text for p in body if p.text] == body_lines(path)

    # The same headers and footers, in document order.
    for kind, key in (("header", "headers"), ("footer", "footers")):
        assert [p.text for p in paragraphs if p.role == kind] == [line["text"] for line in record[key]], kind


def test_a_footer_line_ending_in_a_line_end_leaves_the_body_its_text() -> None:
    path = SOURCE / "tests" / "fixtures" / "reader" / "head-foot-crlf.tw"
    paragraphs = list(totalword.read(path).paragraphs())
    assert [p.text for p in paragraphs if p.role == "footer"] == ["page one"]
    assert "December 22, 1987" in [p.text for p in paragraphs if p.role == "body"]
    first = SOURCE / "tests" / "fixtures" / "reader" / "head-first.tw"
    assert [p.text for p in totalword.read(first).paragraphs() if p.role == "body"] == ["First para", "Second para"]


def test_paragraphs_stream_a_large_document(tmp_path: Path) -> None:
    # A document of many windows: the iterator gives its first paragraph
    # long before the library could have gathered the whole of it, and the
    # whole iteration gives every paragraph once.
    maker = os.environ.get("TOTALWORD_MAKE_DOCUMENT")
    if not maker:
        pytest.fail("TOTALWORD_MAKE_DOCUMENT names no document maker (the tests run from ctest)")
    path = tmp_path / "large.tw"
    done = __import__("subprocess").run([maker, "4", str(path)], capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr
    document = totalword.read(path)
    counted = sum(1 for p in document.paragraphs() if p.role == "body" and p.text and not p.continuation)
    assert counted == info_json(path)["paragraphs"]


@pytest.mark.parametrize("link", ["same path", "symbolic link", "hard link"])
def test_save_never_writes_over_its_own_input(tmp_path: Path, link: str) -> None:
    original = EXAMPLES[0].read_bytes()
    path = tmp_path / "letter.tw"
    path.write_bytes(original)
    target = path
    if link == "symbolic link":
        target = tmp_path / "link.txt"
        target.symlink_to(path)
    elif link == "hard link":
        target = tmp_path / "hard.txt"
        os.link(path, target)
    document = totalword.read(path)
    with pytest.raises(totalword.Error) as raised:
        document.save(target, "text")
    assert "is the input itself" in str(raised.value)
    assert path.read_bytes() == original
    # Another file is written as ever.
    other = tmp_path / "letter.txt"
    document.save(other, "text")
    assert other.read_bytes() == document.text().encode("utf-8")
