#!/usr/bin/python3
"""The office extension in LibreOffice, for real: the built totalword.oxt is
installed with unopkg into a throwaway profile, and LibreOffice converts the
examples through it (text, PDF, DOCX, ODT, titled by their file names), takes
every .tw file the command converts (a warning in the document's info),
leaves files of other names alone unless the command calls them documents,
answers its detection from a bounded prefix, converts documents of any size
and a paragraph of megabytes in bounded time, and turns a failing command
into a clean load error.

office_extension_test.py --oxt FILE --command TOTALWORD --examples DIR
                         --cmake CMAKE --office-source DIR [unittest arguments]
"""
import argparse
import hashlib
import json
import os
import pwd
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ARGS = None
# Every office run ends well within this; a run past it is a hang.
RUN_SECONDS = 120
# The extension stops a conversion that runs past its 30 seconds.
HANG_SECONDS = 30
# The detection's answer, for a file of any size.
DETECT_SECONDS = 0.1
# The case: "word " a million times, then a paragraph end.
HUGE_PARAGRAPH = b"word " * 1_000_000 + b"\x14\r\n"
# How a LibreOffice user installation says an office is using it.
PROFILE_LOCK = ".lock"

# Stands in for the command (TOTALWORD_COMMAND): logs each call (arguments,
# standard input's digest, status) and runs the real command, or fails the
# conversion the way TOTALWORD_TEST_MODE says.
WRAPPER = r'''#!/usr/bin/python3
import hashlib, json, os, subprocess, sys, time
data = sys.stdin.buffer.read()
args = sys.argv[1:]
mode = os.environ.get("TOTALWORD_TEST_MODE", "") if args[:1] == ["fodt"] else ""
def log(**fields):
    with open(os.environ["TOTALWORD_TEST_LOG"], "a") as out:
        out.write(json.dumps(dict(args=args, sha256=hashlib.sha256(data).hexdigest(), **fields)) + "\n")
if mode == "hang":
    log(status="hang")
    time.sleep(3600)
if mode == "fail":
    log(status=1)
    sys.exit(1)
if mode == "empty":
    log(status=0)
    sys.exit(0)
done = subprocess.run([os.environ["TOTALWORD_TEST_REAL"]] + args, input=data, capture_output=True)
out = done.stdout[: len(done.stdout) // 2] if mode == "cut" else done.stdout
log(status=done.returncode)
sys.stdout.buffer.write(out)
sys.exit(done.returncode)
'''


def digest(data):
    return hashlib.sha256(data).hexdigest()


def office_text(text):
    """What an office's text export writes for the command's text: a Writer
    document always holds a paragraph, so an empty text is one empty line."""
    return text or "\n"


# The text output writes raised and lowered digits and signs in their
# Unicode forms; an office's text export writes the characters and drops
# their position. Compared as the plain characters.
PLAIN_POSITIONED = str.maketrans("\u2070\u00b9\u00b2\u00b3\u2074\u2075\u2076\u2077\u2078\u2079\u207a\u207b\u207c\u207d\u207e\u207f"
                                 "\u2080\u2081\u2082\u2083\u2084\u2085\u2086\u2087\u2088\u2089\u208a\u208b\u208c\u208d\u208e",
                                 "0123456789+-=()n0123456789+-=()")
# Other raised and lowered text the text output writes as ^(...) and _(...);
# the office shows it raised or lowered. Both sides are compared without the
# notation's characters.
WITHOUT_NOTATION = str.maketrans("", "", "^_()")


def paragraph_words(text):
    """A text's paragraphs (lines) as lists of words; form feeds and a byte
    order mark are not words."""
    text = text.lstrip("\ufeff").replace("\f", "").translate(PLAIN_POSITIONED).translate(WITHOUT_NOTATION)
    return [line.split() for line in text.split("\n")]


def page_words(text):
    """The words of each page of `totalword text` output (pages end at form feeds)."""
    return [page.translate(PLAIN_POSITIONED).split() for page in text.split("\f")]


def furniture_words(path):
    """Every word of the document's page headers and footers, as info lists them."""
    done = totalword("info", "--json", path)
    facts = json.loads(done.stdout.decode())
    return {word for kind in ("headers", "footers") for line in facts[kind] for word in line["text"].split()}


def split_around(words, run):
    """The words before and after the first place run stands in words whole, or None."""
    for start in range(len(words) - len(run) + 1):
        if words[start:start + len(run)] == run:
            return words[:start] + words[start + len(run):]
    return None


def write_large_document(path, size, tail):
    """A document of at least size bytes: paragraphs of words, then tail (a
    whole document, whose end marker line and layout area end the file)."""
    block = b"".join(f"Paragraph {n} of the filler: words for a page, a line and a half of them, "
                     f"to be set in the office.".encode() + b"\x14\r\n" for n in range(1000))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        written = 0
        while written + len(tail) < size:
            out.write(block)
            written += len(block)
        out.write(tail)
    os.chmod(path, 0o644)
    return path


def odf_meta(path, part):
    """The dc: fields of an ODT's meta.xml or a DOCX's docProps/core.xml."""
    with zipfile.ZipFile(path) as package:
        xml = package.read(part).decode()
    return dict(re.findall(r"<dc:(\w+)>([^<]*)</dc:\1>", xml))


class Office:
    """LibreOffice with a throwaway profile in its own folder, run as an
    unprivileged user when the test runs as root (unopkg refuses root)."""

    def __init__(self, folder):
        self.folder = folder
        self.profile = os.path.join(folder, "profile")
        self.home = os.path.join(folder, "home")
        os.makedirs(self.home)
        self.user = None
        if os.geteuid() == 0:
            self.user = "nobody"
            os.chmod(folder, 0o777)
            os.chmod(self.home, 0o777)

    def run(self, args, env=None, seconds=RUN_SECONDS):
        """Runs args with a clean environment; (status, output, seconds taken).
        The whole process group is stopped at the time limit."""
        environment = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8"}
        environment.update(env or {})
        command = ["env", "-i"] + [f"{k}={v}" for k, v in environment.items()] + args
        if self.user:
            command = ["runuser", "-u", self.user, "--"] + command
        start = time.monotonic()
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            output, _ = process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.stop(process)
            raise AssertionError(f"{args[0]} ran past {seconds} s: {' '.join(args)}")
        return process.returncode, output.decode("utf-8", "replace"), time.monotonic() - start

    def start(self, args):
        """Starts args as run() does, in a session of its own, not waited for."""
        environment = ["PATH=/usr/bin:/bin", f"HOME={self.home}", "LANG=C.UTF-8"]
        command = ["env", "-i"] + environment + args
        if self.user:
            command = ["runuser", "-u", self.user, "--"] + command
        return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)

    def stop(self, process):
        """Kills process and everything it started, and takes away the
        profile lock a killed office leaves, so the profile opens again."""
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.communicate()
        lock = os.path.join(self.profile, PROFILE_LOCK)
        if os.path.lexists(lock):
            os.remove(lock)

    def unopkg(self, *args):
        command = ["unopkg"] + list(args) + [f"-env:UserInstallation=file://{self.profile}"]
        status, output, _ = self.run(command)
        # unopkg itself now and then crashes making a fresh profile while
        # other offices start on a busy machine (status 139, before it reads
        # the extension): such a run is tried once more. Any other failure,
        # or a second crash, fails the test.
        if status in (139, -signal.SIGSEGV):
            print(f"unopkg {' '.join(args)} crashed ({status}); trying once more", file=sys.stderr)
            shutil.rmtree(self.profile, ignore_errors=True)
            status, output, _ = self.run(command)
        if status != 0:
            raise AssertionError(f"unopkg {' '.join(args)}: status {status}: {output}")

    def convert(self, files, target, outdir, env=None, seconds=RUN_SECONDS):
        """soffice --convert-to over files; the seconds it took. It exits 0
        also when a file could not be loaded: callers look for the outputs."""
        status, output, taken = self.run(
            ["soffice", f"-env:UserInstallation=file://{self.profile}", "--headless", "--norestore",
             "--convert-to", target, "--outdir", outdir] + list(files), env, seconds)
        if status != 0:
            raise AssertionError(f"soffice status {status}: {output}")
        return taken


def totalword(*args, data=None):
    return subprocess.run([ARGS.command] + list(args), input=data, capture_output=True, check=False)


class OfficeExtension(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in ("soffice", "unopkg", "pdftotext", "pdfinfo"):
            if shutil.which(program) is None:
                raise AssertionError(f"{program} is missing (.ci/install-packages installs it)")
        cls.folder = tempfile.mkdtemp(prefix="totalword-office-")
        cls.office = Office(cls.folder)
        if cls.office.user:
            status, _, _ = cls.office.run(["test", "-x", ARGS.command])
            if status != 0:
                raise AssertionError(f"{cls.office.user} cannot run {ARGS.command}: the build folder must be readable")
        cls.oxt = cls.copy(ARGS.oxt)
        start = time.monotonic()
        cls.office.unopkg("add", cls.oxt)
        cls.install_seconds = time.monotonic() - start
        cls.examples = sorted(os.path.join(ARGS.examples, name)
                              for name in os.listdir(ARGS.examples) if name.endswith(".tw"))
        cls.inputs = [cls.copy(path) for path in cls.examples]
        cls.wrapper = cls.write("wrapper", WRAPPER.encode(), 0o755)
        cls.timings = {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)
        print("\n".join(f"{name}: {seconds:.3f} s" for name, seconds in
                        [("unopkg add", cls.install_seconds)] + sorted(cls.timings.items())), file=sys.stderr)

    @classmethod
    def write(cls, name, data, mode=0o644):
        path = os.path.join(cls.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        os.chmod(path, mode)
        return path

    @classmethod
    def copy(cls, path):
        with open(path, "rb") as source:
            return cls.write(os.path.join("in", os.path.basename(path)), source.read())

    def outdir(self, name):
        path = os.path.join(self.folder, "out", name)
        self.assertFalse(os.path.exists(path))
        return path

    def logged(self, mode=""):
        """Environment for a run through the logging wrapper, and its log's path."""
        log = tempfile.mktemp(prefix="log-", dir=self.folder)
        return {"TOTALWORD_COMMAND": self.wrapper, "TOTALWORD_TEST_REAL": ARGS.command,
                "TOTALWORD_TEST_LOG": log, "TOTALWORD_TEST_MODE": mode}, log

    @staticmethod
    def calls(log):
        if not os.path.exists(log):
            return []
        with open(log) as lines:
            return [json.loads(line) for line in lines]

    def expected_text(self, path):
        done = totalword("text", path)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.decode()

    def test_package_is_deterministic_and_names_the_build_command(self):
        with zipfile.ZipFile(ARGS.oxt) as oxt:
            entries = oxt.infolist()
            self.assertEqual([e.filename for e in entries],
                             ["description.xml", "description-en.txt", "META-INF/manifest.xml",
                              "Types.xcu", "Filter.xcu", "totalword_office.py"])
            for entry in entries:
                self.assertEqual((entry.date_time, entry.extra), ((1980, 1, 1, 0, 0, 0), b""), entry.filename)
            component = oxt.read("totalword_office.py").decode()
        self.assertIn(f"PACKED_COMMAND = {json.dumps(ARGS.command)}\n", component)
        # Packed again now, minutes after the build: the same bytes.
        again = os.path.join(self.folder, "again", "totalword.oxt")
        version = subprocess.run(["unzip", "-p", ARGS.oxt, "description.xml"], capture_output=True, check=True)
        version = version.stdout.decode().split('<version value="')[1].split('"')[0]
        subprocess.run([ARGS.cmake, f"-DSOURCE_DIR={ARGS.office_source}", f"-DSTAGE={again}.stage",
                        f"-DOXT={again}", f"-DCOMMAND={ARGS.command}", f"-DVERSION={version}",
                        f"-DZIP={shutil.which('zip')}", "-P", os.path.join(ARGS.office_source, "pack.cmake")],
                       check=True)
        with open(ARGS.oxt, "rb") as built, open(again, "rb") as packed:
            self.assertEqual(built.read(), packed.read())

    def test_examples_convert_to_the_commands_text(self):
        out = self.outdir("txt")
        self.timings["--convert-to txt, every example"] = self.office.convert(self.inputs, "txt:Text", out)
        for path in self.examples:
            name = os.path.basename(path)[:-3]
            with open(os.path.join(out, name + ".txt"), encoding="utf-8") as exported:
                self.assertEqual(paragraph_words(exported.read()), paragraph_words(self.expected_text(path)), name)

    def test_pdf_pages_hold_what_the_command_puts_on_them(self):
        # Each page of the PDF holds the words of one page of the text
        # output, whole and in order, so the page breaks fall where the
        # document puts them and nowhere else; what else stands on a page
        # is the words of its header and footer lines.
        out = self.outdir("pdf")
        self.timings["--convert-to pdf, every example"] = self.office.convert(self.inputs, "pdf", out)
        for path in self.examples:
            name = os.path.basename(path)[:-3]
            pdf = os.path.join(out, name + ".pdf")
            pages = page_words(self.expected_text(path))
            furniture = furniture_words(path)
            self.assertGreater(len(pages), 1, f"{name} has a page break")
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True).stdout.decode()
            self.assertEqual(int(re.search(r"^Pages:\s+(\d+)$", info, re.M).group(1)), len(pages), name)
            self.assertEqual(re.search(r"^Title:\s+(.*)$", info, re.M).group(1), name + ".tw", "titled by its name")
            for number, words in enumerate(pages, 1):
                text = subprocess.run(["pdftotext", "-layout", "-f", str(number), "-l", str(number), pdf, "-"],
                                      capture_output=True, check=True).stdout.decode()
                around = split_around(text.translate(PLAIN_POSITIONED).split(), words)
                self.assertIsNotNone(around, f"{name}, page {number}: {text!r} lacks {words}")
                self.assertLessEqual(set(around), furniture, f"{name}, page {number}")

    def test_docx_reads_back_with_the_same_text_and_page_breaks(self):
        out = self.outdir("docx")
        self.timings["--convert-to docx, every example"] = self.office.convert(self.inputs, "docx", out)
        docx = [os.path.join(out, os.path.basename(path)[:-3] + ".docx") for path in self.examples]
        for path, written in zip(self.examples, docx):
            self.assertEqual(odf_meta(written, "docProps/core.xml").get("title"), os.path.basename(path))
            with zipfile.ZipFile(written) as package:
                body = package.read("word/document.xml").decode()
            # A page break is a break, a paragraph that starts a page, or a
            # new section (where the page headers change); the last sectPr
            # describes the body's own section.
            breaks = (body.count('<w:br w:type="page"/>') + body.count("<w:pageBreakBefore")
                      + body.count("<w:sectPr") - 1)
            self.assertEqual(breaks, self.expected_text(path).count("\f"), written)
        back = self.outdir("docx-txt")
        self.office.convert(docx, "txt:Text", back)
        for path in self.examples:
            name = os.path.basename(path)[:-3]
            with open(os.path.join(back, name + ".txt"), encoding="utf-8") as exported:
                self.assertEqual(paragraph_words(exported.read()), paragraph_words(self.expected_text(path)), name)

    def other_files(self):
        """Files of other kinds, by name: plain text, an ODT, random bytes."""
        letter = self.examples[0]
        odt = os.path.join(self.folder, "in", "letter.odt")
        if not os.path.exists(odt):
            self.assertEqual(totalword("odt", letter, "-o", odt).returncode, 0)
        with open(odt, "rb") as package:
            odt_bytes = package.read()
        return {
            "plain": b"A plain text file.\nIts second line.\n",
            "odt": odt_bytes,
            "random": random.Random(14).randbytes(20000),
        }

    def test_files_of_other_names_are_left_to_libreoffice_unless_they_are_documents(self):
        letter = self.examples[0]
        others = self.other_files()
        files = [self.write(f"others/{name}", data) for name, data in others.items()]
        # A document by its content, and one too large for the detection to
        # read, which is not even shown to the command.
        with open(letter, "rb") as source:
            files.append(self.write("others/letter", source.read()))
        big = self.write("others/big", b"\0" * ((256 << 10) + 1))
        env, log = self.logged()
        out = self.outdir("others")
        self.timings["--convert-to txt, files of other names"] = self.office.convert(files + [big], "txt:Text", out, env)
        calls = self.calls(log)
        with open(letter, "rb") as source:
            letter_digest = digest(source.read())
        self.assertEqual([c["sha256"] for c in calls if c["args"][0] == "fodt"], [letter_digest],
                         "only the document was imported")
        asked = {c["sha256"] for c in calls if c["args"][0] == "info"}
        self.assertIn(digest(others["plain"]), asked, "a file of no known name goes to the detection")
        with open(big, "rb") as data:
            self.assertNotIn(digest(data.read()), asked)
        with open(os.path.join(out, "letter.txt"), encoding="utf-8") as exported:
            self.assertEqual(paragraph_words(exported.read()), paragraph_words(self.expected_text(letter)))
        # LibreOffice's own readers took the others: the ODT is read as the ODT it is.
        with open(os.path.join(out, "odt.txt"), encoding="utf-8") as exported:
            self.assertEqual(paragraph_words(exported.read()), paragraph_words(self.expected_text(letter)))
        with open(os.path.join(out, "plain.txt"), encoding="utf-8") as exported:
            self.assertEqual(paragraph_words(exported.read()), paragraph_words(others["plain"].decode()))

    def test_every_tw_file_the_command_converts_is_claimed_with_its_warning(self):
        # What the command converts with a warning, LibreOffice shows as the
        # command does, the warning in the document's info; nothing goes to
        # Writer's plain text import (which would show the layout switch
        # lines, the layout area, and "Caf" for "Café").
        with open(self.examples[0], "rb") as source:
            letter = source.read()
        layout = json.loads(totalword("info", "--json", self.examples[0]).stdout)["layout_area_offset"]
        damaged_area = bytearray(letter)
        damaged_area[layout:] = random.Random(25).randbytes(len(letter) - layout)
        cases = {
            "letter": letter,
            "cut-400": letter[:400],
            "damaged-area": bytes(damaged_area) + random.Random(26).randbytes(64 << 10),
            "random": random.Random(27).randbytes(64 << 10),
            "empty": b"",
        }
        cases.update({f"other-{name}": data for name, data in self.other_files().items()})
        files = {name: self.write(f"claimed/{name}.tw", data) for name, data in cases.items()}
        env, log = self.logged()
        out_txt, out_odt = self.outdir("claimed-txt"), self.outdir("claimed-odt")
        self.timings["--convert-to txt, .tw files of every kind"] = self.office.convert(files.values(), "txt:Text", out_txt, env)
        self.office.convert(files.values(), "odt", out_odt)
        imported = {c["sha256"]: c["status"] for c in self.calls(log) if c["args"][0] == "fodt"}
        for name, data in cases.items():
            self.assertEqual(imported.get(digest(data)), 0, f"{name}: not imported through the command")
            done = totalword("text", "-", data=data)
            self.assertEqual(done.returncode, 0, name)
            with open(os.path.join(out_txt, name + ".txt"), encoding="utf-8") as exported:
                self.assertEqual(paragraph_words(exported.read()), paragraph_words(office_text(done.stdout.decode())), name)
            meta = odf_meta(os.path.join(out_odt, name + ".odt"), "meta.xml")
            self.assertEqual(meta.get("title"), name + ".tw", name)
            warned = b"warning: does not look like a TotalWord document" in done.stderr
            self.assertEqual(warned, name != "letter", name)
            if warned:
                self.assertIn("does not look like a TotalWord document", meta.get("description", ""), name)
            else:
                self.assertNotIn("description", meta, name)
        with open(os.path.join(out_txt, "cut-400.txt"), encoding="utf-8") as exported:
            self.assertIn("Caf\u00e9", exported.read())

    def test_detection_reads_a_bounded_prefix_and_answers_at_once(self):
        # The office's own detection service, in a running office, asked
        # about files of up to 200 MB through a stream this test serves: it
        # answers within DETECT_SECONDS and reads no more than its prefix.
        import uno
        import unohelper
        from com.sun.star.beans import PropertyValue
        from com.sun.star.io import XInputStream, XSeekable

        class CountingStream(unohelper.Base, XInputStream, XSeekable):
            def __init__(self, path):
                self.file = open(path, "rb")
                self.size = os.path.getsize(path)
                self.read = 0

            def readBytes(self, _, count):
                data = self.file.read(count)
                self.read += len(data)
                return len(data), uno.ByteSequence(data)

            readSomeBytes = readBytes

            def skipBytes(self, count):
                self.file.seek(count, 1)

            def available(self):
                return 0

            def closeInput(self):
                pass

            def seek(self, position):
                self.file.seek(position)

            def getPosition(self):
                return self.file.tell()

            def getLength(self):
                return self.size

        with zipfile.ZipFile(ARGS.oxt) as oxt:
            component = oxt.read("totalword_office.py").decode()
        shifted = re.search(r"^PREFIX_BYTES = (\d+) << (\d+)$", component, re.M)
        prefix = int(shifted.group(1)) << int(shifted.group(2))
        with open(self.examples[0], "rb") as source:
            letter = source.read()
        document = write_large_document(os.path.join(self.folder, "detect", "document.tw"), 200 << 20, letter)
        with open(write_large_document(os.path.join(self.folder, "detect", "whole.tw"), 13 << 20, letter), "rb") as whole:
            cut = self.write("detect/cut.tw", whole.read(12 << 20))
        plain = self.write("detect/plain", b"A plain text file.\n")
        small = self.write("detect/letter", letter)
        cases = [(document, True), (cut, True), (small, False), (plain, False)]
        for path in (document, cut):  # the same files by no known name
            os.link(path, path[:-3])
            cases.append((path[:-3], False))
        office = Office(os.path.join(self.folder, "serving"))
        office.unopkg("add", self.oxt)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        process = office.start(["soffice", f"-env:UserInstallation=file://{office.profile}", "--headless",
                                "--norestore", "--invisible", f"--accept=socket,host=127.0.0.1,port={port};urp;"])
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            deadline = time.monotonic() + RUN_SECONDS
            while True:
                try:
                    context = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
                    break
                except Exception:
                    if time.monotonic() > deadline or process.poll() is not None:
                        raise
                    time.sleep(0.2)
            detection = context.ServiceManager.createInstanceWithContext("org.totalword.office.TypeDetection", context)
            for path, by_name in cases:
                name = os.path.basename(path)
                # By its name, or by what the command says of a prefix that holds it whole.
                claimed = by_name or (os.path.getsize(path) <= prefix and totalword("info", path).returncode == 0)
                times = []
                for _ in range(3):
                    stream = CountingStream(path)
                    descriptor = (PropertyValue("URL", 0, uno.systemPathToFileUrl(path), 0),
                                  PropertyValue("InputStream", 0, stream, 0))
                    start = time.monotonic()
                    answer = detection.detect(descriptor)
                    times.append(time.monotonic() - start)
                    type_name = answer[0] if isinstance(answer, tuple) else answer
                    self.assertEqual(type_name, "writer_TotalWord_Document" if claimed else "", name)
                    self.assertLessEqual(stream.read, prefix + 1, f"{name}: read past the prefix")
                    stream.file.close()
                self.timings[f"detection, {name} ({os.path.getsize(path) >> 20} MiB), best of 3"] = min(times)
                self.assertLess(min(times), DETECT_SECONDS, name)
            try:
                context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context).terminate()
            except Exception:
                pass  # the bridge goes down with the office
            process.wait(timeout=RUN_SECONDS)
        finally:
            office.stop(process)

    def test_a_document_of_any_size_converts_through_the_command(self):
        # Larger than the 16 MB the extension once refused: streamed through
        # the command whole, and the layout area is never shown as text.
        with open(self.examples[0], "rb") as source:
            letter = source.read()
        path = write_large_document(os.path.join(self.folder, "large", "large.tw"), 17 << 20, letter)
        env, log = self.logged()
        out = self.outdir("large")
        self.timings["--convert-to txt, a 17 MiB document"] = self.office.convert([path], "txt:Text", out, env)
        with open(path, "rb") as source:
            self.assertEqual([(c["args"][0], c["sha256"], c["status"]) for c in self.calls(log)],
                             [("fodt", digest(source.read()), 0)])
        with open(os.path.join(out, "large.txt"), encoding="utf-8") as exported:
            text = exported.read()
        self.assertNotIn("LIFETREE", text)
        self.assertEqual(paragraph_words(text), paragraph_words(self.expected_text(path)))

    def test_a_paragraph_of_megabytes_converts_to_pdf_in_bounded_time(self):
        # One paragraph of 5 MB reaches the office in pieces (the man page
        # says so), which Writer lays out in seconds, not in hours.
        path = self.write("huge/paragraph.tw", HUGE_PARAGRAPH)
        out = self.outdir("huge")
        self.timings["--convert-to pdf, a paragraph of 5 MB"] = self.office.convert([path], "pdf", out, seconds=60)
        text = subprocess.run(["pdftotext", os.path.join(out, "paragraph.pdf"), "-"], capture_output=True,
                              check=True).stdout.decode()
        self.assertEqual(text.split(), ["word"] * 1_000_000)

    def test_a_killed_office_leaves_no_profile_lock(self):
        office = Office(os.path.join(self.folder, "killed"))
        office.unopkg("add", self.oxt)
        path = self.write("killed/paragraph.tw", HUGE_PARAGRAPH)
        lock = os.path.join(office.profile, PROFILE_LOCK)
        process = office.start(["soffice", f"-env:UserInstallation=file://{office.profile}", "--headless",
                                "--norestore", "--convert-to", "pdf", "--outdir", self.outdir("killed"), path])
        deadline = time.monotonic() + RUN_SECONDS
        while not os.path.lexists(lock) and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.05)
        self.assertTrue(os.path.lexists(lock), "the office holds its profile while it runs")
        office.stop(process)
        self.assertFalse(os.path.lexists(lock))
        # The profile opens again at once.
        out = self.outdir("after-kill")
        office.convert(self.inputs[:1], "txt:Text", out)
        self.assertTrue(os.path.exists(os.path.join(out, os.path.basename(self.examples[0])[:-3] + ".txt")))

    def test_damaged_documents_load_as_the_command_reads_them_or_fail_cleanly(self):
        with open(self.examples[0], "rb") as source:
            document = source.read()
        facts = json.loads(totalword("info", "--json", self.examples[0]).stdout)
        layout = facts["layout_area_offset"]
        noise = random.Random(14)
        damaged = {f"cut-{n}": document[:n] for n in (0, 1, 64, len(document) // 2, layout, layout + 8, len(document) - 1)}
        for seed in range(3):
            changed = bytearray(document)
            for _ in range(16):
                changed[noise.randrange(layout, len(document))] = noise.randrange(256)
            damaged[f"noise-{seed}"] = bytes(changed)
        files = {name: self.write(f"damaged/{name}.tw", data) for name, data in damaged.items()}
        env, log = self.logged()
        out = self.outdir("damaged")
        self.timings["--convert-to txt, damaged documents"] = self.office.convert(files.values(), "txt:Text", out, env)
        imported = {c["sha256"]: c["status"] for c in self.calls(log) if c["args"][0] == "fodt"}
        looking = 0
        for name, data in damaged.items():
            output = os.path.join(out, name + ".txt")
            # Every one is claimed, whether the command calls it a TotalWord
            # document or converts it with a warning.
            self.assertIn(digest(data), imported, name)
            looking += totalword("info", "--json", "-", data=data).returncode == 0
            text = totalword("text", "-", data=data)
            if text.returncode != 0:
                self.assertFalse(os.path.exists(output), f"{name}: read although the command fails")
                continue
            with open(output, encoding="utf-8") as exported:
                self.assertEqual(paragraph_words(exported.read()), paragraph_words(office_text(text.stdout.decode())), name)
        self.assertGreater(looking, 0, "some damaged documents still look like TotalWord documents")
        self.assertLess(looking, len(damaged), "some do not")

    def test_a_failing_command_is_a_load_error(self):
        for mode, seconds in (("fail", RUN_SECONDS), ("empty", RUN_SECONDS), ("cut", RUN_SECONDS),
                              ("hang", HANG_SECONDS + 60)):
            env, log = self.logged(mode)
            out = self.outdir("failing-" + mode)
            self.timings[f"--convert-to txt, command {mode}"] = self.office.convert(
                self.inputs[:1], "txt:Text", out, env, seconds)
            self.assertEqual([c["args"][0] for c in self.calls(log)], ["fodt"], mode)
            self.assertFalse(os.path.exists(out) and os.listdir(out), f"{mode}: a document was made")

    def test_unopkg_remove_takes_the_type_away(self):
        office = Office(os.path.join(self.folder, "second"))
        office.unopkg("add", self.oxt)
        office.unopkg("remove", "org.totalword.office")
        status, listed, _ = office.run(["unopkg", "list", f"-env:UserInstallation=file://{office.profile}"])
        self.assertEqual(status, 0, listed)
        self.assertNotIn("org.totalword.office", listed)
        env, log = self.logged()
        office.convert(self.inputs[:1], "txt:Text", self.outdir("removed"), env)
        self.assertEqual(self.calls(log), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--oxt", "--command", "--examples", "--cmake", "--office-source"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
