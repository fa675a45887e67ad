#!/usr/bin/python3
"""The four ways a file is told to be a TotalWord document agree: the
command's `info`, the office extension's type detection (its own code, taken
from the built .oxt), file(1) with the project's magic entry, and
shared-mime-info with the project's MIME type (a database made for the test
from Debian's and ours, read by xdg-mime). They are asked about the
examples and a corpus: a generated batch, a larger generated document, and
small files that each lack one of the signs.

identification_test.py --command TOTALWORD --oxt FILE --source DIR
                       --make-batch PROGRAM --make-document PROGRAM
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ARGS = None
MIME_TYPE = "application/x-totalword"
# The MIME type's content rule looks at this many bytes from the start
# (mime/totalword.xml); larger files are known by their name only.
MIME_CONTENT_RANGE = 65534

# Files that each miss one sign, or have none: name -> bytes.
HANDMADE = {
    "empty": b"",
    "plain-text": b"Dear reader,\r\nthis is no document of that kind.\r\n",
    "area-without-end-line": b"Some text\x14\r\n+++LIFETREE\r\nLYT 001;MR\\0B;/4B;\r\n\x1a",
    "end-line-without-area": b"Some text\x14\r\n..LYT \r\nLYT 001;MR\\0B;/4B;\r\n\x1a",
    "area-without-records": b"Some text\x14\r\n..LYT +++LIFETREE\r\nLYT 001;XY\\0B;\r\n\x1a",
    "all-signs": b"Some text\x14\r\n..LYT +++LIFETREE\r\nLYT 001;MR\\0B;/4B;\r\n\x1a",
    "binary": bytes(range(256)) * 8,
}


class Identification(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="totalword-identification-")
        cls.corpus = os.path.join(cls.work, "corpus")
        os.makedirs(cls.corpus)
        examples = os.path.join(ARGS.source, "examples")
        for name in sorted(os.listdir(examples)):
            if name.endswith(".tw"):
                shutil.copy(os.path.join(examples, name), os.path.join(cls.corpus, "example-" + name[:-3]))
        shutil.copy(os.path.join(ARGS.source, "host/examples/letter.tw"), os.path.join(cls.corpus, "host-letter"))
        for name, data in HANDMADE.items():
            with open(os.path.join(cls.corpus, name), "wb") as out:
                out.write(data)
        batch = os.path.join(cls.work, "batch")
        subprocess.run([ARGS.make_batch, "48", batch, "7"], check=True, capture_output=True)
        for folder, _, names in os.walk(batch):
            for name in names:
                shutil.copy(os.path.join(folder, name),
                            os.path.join(cls.corpus, "batch-" + os.path.basename(folder) + "-" + name[:-3]))
        subprocess.run([ARGS.make_document, "0.25", os.path.join(cls.corpus, "large-document")],
                       check=True, capture_output=True)

        # The shared-mime-info database: Debian's types and ours.
        cls.mime_home = os.path.join(cls.work, "share")
        packages = os.path.join(cls.mime_home, "mime", "packages")
        os.makedirs(packages)
        shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", packages)
        shutil.copy(os.path.join(ARGS.source, "mime/totalword.xml"), packages)
        subprocess.run(["update-mime-database", os.path.join(cls.mime_home, "mime")], check=True,
                       capture_output=True)
        cls.mime_env = dict(os.environ, XDG_DATA_HOME=cls.mime_home, XDG_DATA_DIRS=cls.mime_home)
        for variable in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
            cls.mime_env.pop(variable, None)

        # The office extension's detection, from the extension itself, run
        # against the command under test.
        extension = os.path.join(cls.work, "extension")
        with zipfile.ZipFile(ARGS.oxt) as oxt:
            oxt.extractall(extension)
        os.environ["TOTALWORD_COMMAND"] = ARGS.command
        sys.path.insert(0, extension)
        import totalword_office  # noqa: E402 (needs python3-uno, as in LibreOffice)
        cls.office = totalword_office

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def files(self):
        return [os.path.join(self.corpus, name) for name in sorted(os.listdir(self.corpus))]

    def info_says(self, path):
        # Status 1 says "not a TotalWord document"; the record says it too.
        done = subprocess.run([ARGS.command, "info", "--json", path], capture_output=True)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        verdict = json.loads(done.stdout)["totalword"]
        self.assertEqual(done.returncode, 0 if verdict else 1)
        return verdict

    def magic_says(self, path):
        magic = os.path.join(ARGS.source, "mime/totalword.magic") + ":/usr/share/misc/magic"
        done = subprocess.run(["file", "-b", "--mime-type", "-m", magic, path], capture_output=True, check=True,
                              text=True)
        return done.stdout.strip() == MIME_TYPE

    def mime_content_says(self, path):
        done = subprocess.run(["mimetype", "-b", "-M", path], capture_output=True, check=True, text=True,
                              env=self.mime_env)
        return done.stdout.strip() == MIME_TYPE

    def test_the_corpus_has_documents_and_other_files(self):
        verdicts = [self.info_says(path) for path in self.files()]
        self.assertGreater(verdicts.count(True), 40)
        self.assertGreater(verdicts.count(False), 10)

    def test_office_detection_magic_and_mime_content_agree_with_info(self):
        for path in self.files():
            with self.subTest(file=os.path.basename(path)):
                expected = self.info_says(path)
                with open(path, "rb") as source:
                    data = source.read()
                self.assertEqual(self.office.looks_like_totalword(data), expected, "office detection")
                self.assertEqual(self.magic_says(path), expected, "file(1) with totalword.magic")
                if os.path.getsize(path) <= MIME_CONTENT_RANGE:
                    self.assertEqual(self.mime_content_says(path), expected, "shared-mime-info by content")

    def test_a_large_document_is_known_by_name(self):
        large = os.path.join(self.corpus, "large-document")
        self.assertGreater(os.path.getsize(large), MIME_CONTENT_RANGE)
        self.assertTrue(self.info_says(large))
        self.assertFalse(self.mime_content_says(large))
        named = os.path.join(self.work, "large.tw")
        shutil.copy(large, named)
        self.assertEqual(self.xdg_mime(named), MIME_TYPE)

    def xdg_mime(self, path):
        done = subprocess.run(["xdg-mime", "query", "filetype", path], capture_output=True, check=True, text=True,
                              env=self.mime_env)
        return done.stdout.strip()

    def test_xdg_mime_names_the_type_by_name_and_by_content(self):
        for name in ("example-letter", "example-report"):
            source = os.path.join(self.corpus, name)
            named = os.path.join(self.work, name + ".tw")
            shutil.copy(source, named)
            self.assertEqual(self.xdg_mime(named), MIME_TYPE, name + ".tw")
            self.assertEqual(self.xdg_mime(source), MIME_TYPE, name)
        self.assertEqual(self.xdg_mime(os.path.join(self.corpus, "plain-text")), "text/plain")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--command", "--oxt", "--source", "--make-batch", "--make-document"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
