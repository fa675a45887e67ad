// The totalword command as its users meet it: arguments and exit statuses,
// messages that name the file, outputs that are whole or absent, batches,
// reports, code pages, the JSON trace and info.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/documents.h"

namespace totalword::testing {
namespace {

// A small document: one layout with two tab stops, a bold word, a byte of
// the upper half of the code page (0x9B), a tab and a page break.
std::string SmallDocument(const std::string& firstLine = "Hello \x12world\x12 \x9b") {
    // Three paragraphs, each closed by 0x14 and CR LF, with a ..PAGE line before the last. Tests
    // compare exact output, layout count and page break count with this text, so a change here has
    // to be carried into them. A hex escape swallows any hex digits that follow it, so a letter
    // from a to f cannot come straight after one inside the same literal.
    return documents::WithLayouts(firstLine + "\x14\r\nA\tB\x14\r\n..PAGE\r\nEnd\x14\r\n",
                                  {{1, "\\0B;+14;<28;", "FJf;LD6;TS12;RP0;"}}, format::kLayoutsStart);
}

std::string ExamplePath(const std::string& name) {
    return ExampleDir() + "/" + name + ".tw";
}

// One row of the table of refused command lines. The strings @letter and @examples in args are
// placeholders that the test body replaces with real paths.
struct UsageCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    const char* message;  // part of the one error line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries no state; it ties the test body below to the table given to INSTANTIATE_TEST_SUITE_P.
class CliUsage : public ::testing::TestWithParam<UsageCase> {};

// Runs one row of the table. Status 2 is kept for a command line that is wrong in itself; a
// document that cannot be read gives 1 in the tests further down.
TEST_P(CliUsage, IsRefusedWithStatus2AndOneMessage) {
    TOTALWORD_REQUIRE_CLI();
    const UsageCase& c = GetParam();
    std::vector<std::string> args;
    // A placeholder counts only when it is the whole argument; everything else is passed through
    // as it stands.
    for (const std::string& arg : c.args) args.push_back(arg == "@letter" ? ExamplePath("letter") : arg == "@examples" ? ExampleDir() : arg);
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    // rfind with position 0 can match only at the start, so this is a prefix test; a result of 0
    // means that the message begins with the program's name.
    EXPECT_EQ(run.err.rfind("totalword: ", 0), 0u) << run.err;
}

const UsageCase kUsageCases[] = {
    {"NoSubcommand", {}, "a subcommand is required: text, html, md, odt, fodt, pdf, png, trace or info"},
    {"UnknownSubcommand", {"pdf", "@letter"}, "pdf"},
    {"UnknownOption", {"text", "--colour", "@letter"}, "totalword: unknown option or argument: --colour\n"},
    {"OptionWithoutItsValue", {"text", "@letter", "-o"}, "totalword: --output needs a value: --output FILE\n"},
    {"NoDocumentForABatch", {"text", "--out-dir", "out"}, "no document named"},
    {"OdtToStandardOutput", {"odt", "@letter"}, "give -o FILE"},
    {"JobsNotANumber", {"text", "-j", "abc", "@letter"}, "totalword: -j takes a number of jobs (0 = one per core)"},
    {"RelativeToWithoutOutDir", {"text", "--relative-to", "/", "@letter"}, "needs --out-dir"},
    {"IncludeWithoutOutDir", {"text", "--include", "*.tw", "@letter"}, "need --out-dir"},
    {"NulWithoutFilesFrom", {"text", "-0", "@letter", "--out-dir", "out"}, "give --files-from"},
    {"TwoDocumentsWithoutOutDir", {"text", "@letter", "@letter"}, "--out-dir"},
    {"FolderWithoutOutDir", {"html", "@examples"}, "is a directory"},
    {"OutputAndOutDir", {"text", "@letter", "-o", "x.txt", "--out-dir", "out"}, "exclude each other"},
    {"UnknownCodePage", {"text", "--encoding", "NO-SUCH-PAGE", "@letter"}, "NO-SUCH-PAGE"},
    {"FilesFromWithoutOutDir", {"text", "--files-from", "-"}, "--out-dir"},
    {"NegativeJobs", {"text", "-j", "-2", "@letter"}, "-j"},
    {"InfoReadingStandardInputTwice", {"info", "-", "-"}, "standard input can be read only once"},
};

// The lambda names each case after its row, as in
// Cli/CliUsage.IsRefusedWithStatus2AndOneMessage/NoSubcommand, instead of by a number that would
// shift when rows are inserted.
INSTANTIATE_TEST_SUITE_P(Cli, CliUsage, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(CliCommand, HelpOnEverySubcommandAndVersion) {
    TOTALWORD_REQUIRE_CLI();
    for (const char* sub : {"text", "html", "md", "odt", "fodt", "trace", "info"}) {
        const CliRun run = RunCli({sub, "--help"});
        EXPECT_EQ(run.status, 0) << sub;
        // The usage line has to contain the subcommand's own name, so the general help would not
        // pass here.
        EXPECT_TRUE(Contains(run.out, std::string("Usage: totalword ") + sub)) << run.out;
    }
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("totalword ", 0), 0u) << version.out;
}

TEST(CliCommand, MissingFileIsNamedAndWritesNothing) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const CliRun run = RunCli({"text", dir / "absent.tw", "-o", dir / "absent.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so a second message or a changed line end fails the
    // test too.
    EXPECT_EQ(run.err, "totalword: " + (dir / "absent.tw") + ": no such file\n");
    // Neither the output nor a leftover temporary file may exist after the failure.
    EXPECT_TRUE(dir.files().empty());
}

TEST(CliCommand, FailedConversionLeavesAnExistingOutputAlone) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "old.txt", "kept");
    const CliRun run = RunCli({"text", dir / "absent.tw", "-o", dir / "old.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(dir / "old.txt"), "kept");
    // The listing holds the old file alone, so nothing half-written was left beside it.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"old.txt"});
}

TEST(CliCommand, UnwritableOutputIsNamedAndLeavesNoTemporaryFile) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    // A folder stands where the output should go, which makes the write fail even though the
    // document itself is good.
    fs::create_directory(dir / "taken");
    const CliRun onFolder = RunCli({"text", ExamplePath("letter"), "-o", dir / "taken"});
    EXPECT_EQ(onFolder.status, 1);
    EXPECT_TRUE(Contains(onFolder.err, "cannot write " + (dir / "taken") + ": it is a directory")) << onFolder.err;
    // The folder made above does not show in files(), which is why an empty list is right here; a
    // temporary file would appear in it.
    EXPECT_TRUE(dir.files().empty());
}

TEST(CliCommand, OutputFileHoldsWhatStandardOutputShows) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const CliRun toStdout = RunCli({"html", ExamplePath("report")});
    ASSERT_EQ(toStdout.status, 0);
    const CliRun toFile = RunCli({"html", ExamplePath("report"), "-o", dir / "report.html"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(dir / "report.html"), toStdout.out);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"report.html"});
    // A file made by mkstemp is readable by its owner alone. This check catches an output that was
    // written under such a mode and then moved into place without widening it.
    EXPECT_EQ(fs::status(dir / "report.html").permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST(CliCommand, DocumentFromStandardInput) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun run = RunCli({"text", "-"}, SmallDocument());
    ASSERT_EQ(run.status, 0) << run.err;
    // The 0x12 bytes around the bold word leave no trace in plain text, 0x9B becomes the two UTF-8
    // bytes of the cent sign, and the page break becomes a form feed directly before the text of
    // the next page, with no line of its own.
    EXPECT_EQ(run.out, "Hello world \xC2\xA2\nA\tB\n\fEnd\n");
}

TEST(CliCommand, CodePageByNameOrNumber) {
    TOTALWORD_REQUIRE_CLI();
    // Byte 0x9B is a cent sign in code page 437 and a slashed o in 850.
    struct Case {
        std::vector<std::string> options;
        std::string shown;
    };
    // The first row has no option and expects the same sign as CP437, which pins the default code
    // page. The third shows that a bare number is accepted as well as a name.
    const Case cases[] = {
        {{}, "\xC2\xA2"},
        {{"--encoding", "CP437"}, "\xC2\xA2"},
        {{"--encoding", "850"}, "\xC3\xB8"},
        {{"--encoding", "CP850"}, "\xC3\xB8"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"text"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("-");
        const CliRun run = RunCli(args, SmallDocument());
        ASSERT_EQ(run.status, 0) << run.err;
        // Only the first line holds the byte in question, so the rest of the output is left out of
        // the comparison.
        EXPECT_EQ(Lines(run.out).front(), "Hello world " + c.shown) << ::testing::PrintToString(c.options);
    }
}

TEST(CliCommand, HtmlShowsMarkupInTheDocumentAsText) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun run = RunCli({"html", "-"}, SmallDocument("<script>alert(\"x\") & more</script>"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "&lt;script&gt;alert(&quot;x&quot;) &amp; more&lt;/script&gt;")) << run.out;
    // Looks through the whole page, not just the document's text, so this also fails if the HTML
    // export ever adds a script element of its own.
    EXPECT_FALSE(Contains(run.out, "<script")) << run.out;
}

TEST(CliCommand, OdtIsAPackageWithTheMimetypeFirstAndStored) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const CliRun run = RunCli({"odt", ExamplePath("letter"), "-o", dir / "letter.odt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string zip = ReadFile(dir / "letter.odt");
    // The fixed part of a ZIP local file header takes 30 bytes and the name mimetype 8 more. This
    // bound keeps the header reads below inside the string, so it has to be an ASSERT and come
    // before them.
    ASSERT_GT(zip.size(), 38u);
    EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
    // Reads a little-endian 16-bit number. The casts to unsigned char matter: where char is
    // signed, a byte from 0x80 up would be sign-extended and spoil the upper bits.
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(zip[at]) |
                                                                        static_cast<unsigned char>(zip[at + 1]) << 8); };
    // Bit 3 of the flags would mean that the sizes follow the data instead of standing in the
    // header.
    EXPECT_EQ(u16(6) & 0x8u, 0u) << "no data descriptor";
    EXPECT_EQ(u16(8), 0u) << "stored";
    EXPECT_EQ(zip.substr(30, u16(26)), "mimetype");
    // The content starts after the name and the extra field, whose lengths are at offsets 26 and
    // 28. With an 8-byte name and no extra field that is 30 + 8 + 0 = 38, and the media type is 39
    // characters long.
    EXPECT_EQ(zip.substr(30 + u16(26) + u16(28), 39), "application/vnd.oasis.opendocument.text");
    const CliRun flat = RunCli({"fodt", ExamplePath("letter")});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_TRUE(Contains(flat.out, "office:document")) << flat.out.substr(0, 200);
    EXPECT_TRUE(Contains(flat.out, "Northwind Trading Ltd"));
}

TEST(CliCommand, ModuleNamedByOptionOrEnvironment) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun byOption = RunCli({"text", "--module", TOTALWORD_MODULE_PATH, ExamplePath("letter")});
    EXPECT_EQ(byOption.status, 0) << byOption.err;
    const CliRun wrongOption = RunCli({"text", "--module", "/no/such/libtotalword.so", ExamplePath("letter")});
    // A module that cannot be loaded gives status 1, not the 2 of a usage error, since the command
    // line itself was well formed.
    EXPECT_EQ(wrongOption.status, 1);
    EXPECT_TRUE(Contains(wrongOption.err, "/no/such/libtotalword.so")) << wrongOption.err;
    EXPECT_EQ(wrongOption.out, "");

    CliCall call;
    call.args = {"info", ExamplePath("letter")};
    call.env = {{"TOTALWORD_MODULE", "/no/such/module.so"}};
    const CliRun wrongEnv = RunCall(call);
    EXPECT_EQ(wrongEnv.status, 1);
    EXPECT_TRUE(Contains(wrongEnv.err, "/no/such/module.so")) << wrongEnv.err;
    // The same call is run again with only the variable replaced, so the failure above can be put
    // down to the path and not to the arguments.
    call.env = {{"TOTALWORD_MODULE", TOTALWORD_MODULE_PATH}};
    EXPECT_EQ(RunCall(call).status, 0);
}

// Runs the trace once as plain text and once as JSON, rebuilds each plain line from its JSON
// object and compares the two, so neither form can gain, lose or reorder a call unnoticed.
TEST(CliCommand, JsonTraceHasOneObjectPerCall) {
    TOTALWORD_REQUIRE_CLI();
    for (const bool chunks : {false, true}) {
        std::vector<std::string> plainArgs{"trace"}, jsonArgs{"trace", "--json"};
        // The comma operator joins both pushes into one statement, so both depend on the
        // condition. The two runs must get the same option or their lines would not pair up.
        if (chunks) plainArgs.push_back("--stop-at-breaks"), jsonArgs.push_back("--stop-at-breaks");
        plainArgs.push_back(ExamplePath("minutes"));
        jsonArgs.push_back(ExamplePath("minutes"));
        const std::vector<std::string> plain = Lines(RunCli(plainArgs).out);
        const std::vector<std::string> json = Lines(RunCli(jsonArgs).out);
        // The loop indexes both lists with one counter, so unequal lengths have to stop the test
        // here.
        ASSERT_EQ(plain.size(), json.size());
        ASSERT_FALSE(plain.empty());
        std::size_t chunkEnds = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const nlohmann::json call = nlohmann::json::parse(json[i]);
            std::string line = call.at("call").get<std::string>();
            // The end of a chunk is the one entry whose plain form differs from its JSON name, so
            // it is translated before the comparison.
            if (line == "chunkEnd") {
                ++chunkEnds;
                line = "-- chunk end";
            }
            // The arguments are appended as decimal integers, each after one space: a call SoBreak
            // with the argument 2 would give the line "SoBreak 2".
            for (const auto& arg : call.at("args")) line += " " + std::to_string(arg.get<long long>());
            EXPECT_EQ(line, plain[i]) << "line " << i + 1;
        }
        // --stop-at-breaks ends a chunk at every paragraph break and at the end.
        std::size_t breaks = 0;
        // The space in the prefix keeps a longer call name that merely begins with SoBreak from
        // being counted.
        for (const std::string& line : plain) breaks += line.rfind("SoBreak ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(chunkEnds, chunks ? breaks : 0u);
    }
}

TEST(CliCommand, InfoTellsATotalWordDocumentFromOtherFiles) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "notes.txt", "Shopping: bread, milk\r\n");
    WriteFile(dir / "small.tw", SmallDocument());
    // The body ends at the end of the file: no end marker line.
    WriteFile(dir / "cut.tw", "Text\x14\r\n+++LIFETREE\r\nLYT 001;MR\\0B;\rTS12;\r\n");

    const CliRun small = RunCli({"info", dir / "small.tw"});
    EXPECT_EQ(small.status, 0) << small.out << small.err;
    EXPECT_TRUE(Contains(small.out, dir / "small.tw" + ": a TotalWord document\n")) << small.out;
    EXPECT_TRUE(Contains(small.out, "  layout records: 1\n"));
    EXPECT_TRUE(Contains(small.out, "  page breaks: 1\n"));
    EXPECT_TRUE(Contains(small.out, "  size: " + std::to_string(SmallDocument().size()) + " bytes\n"));

    const CliRun cut = RunCli({"info", "--json", dir / "cut.tw"});
    // A single file that does not look like a TotalWord document gives status 1; the same finding
    // among several files gives 3, as at the end of this test.
    EXPECT_EQ(cut.status, 1);
    const nlohmann::json facts = nlohmann::json::parse(cut.out);
    EXPECT_EQ(facts.at("totalword"), false);
    EXPECT_EQ(facts.at("layout_area"), true);
    // The offset counts from 0: four letters of "Text", then 0x14, CR and LF, make 7 bytes before
    // the layout area.
    EXPECT_EQ(facts.at("layout_area_offset"), 7);
    EXPECT_EQ(facts.at("end_marker"), false);
    EXPECT_EQ(facts.at("layout_records"), 1);
    EXPECT_EQ(facts.at("paragraphs"), 1 + 1);  // "Text", then the layout area read as body text

    // One file of several that cannot be read: the status of a batch in part failed.
    const CliRun missing = RunCli({"info", dir / "none.tw", dir / "small.tw"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(Contains(missing.err, "totalword: " + (dir / "none.tw") + ": no such file\n")) << missing.err;
    EXPECT_TRUE(Contains(missing.out, dir / "small.tw" + ": a TotalWord document")) << "the others go on";

    // Of several files, one that does not look like a TotalWord document: 3.
    EXPECT_EQ(RunCli({"info", dir / "notes.txt", dir / "small.tw"}).status, 3);
}

// A batch over a folder tree, a missing file and a folder that is named as
// a document list: every good document converted into the same tree, the
// bad one named, a report line each, a summary, status 3.
TEST(CliBatch, GoesOnPastABadDocumentAndKeepsTheTree) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "in/letter.tw", ReadFile(ExamplePath("letter")));
    WriteFile(dir / "in/reports/report.tw", ReadFile(ExamplePath("report")));
    WriteFile(dir / "in/reports/.hidden.tw", "skipped");
    CliCall call;
    call.args = {"text", "in", "gone.tw", "--out-dir", "out", "--report", "report.jsonl"};
    call.program = "/bin/sh";
    call.args.insert(call.args.begin(), {"-c", "cd " + ShellQuote(dir.path().string()) + " && exec \"$0\" \"$@\"", CliPath()});
    call.unset = {"TOTALWORD_MODULE"};
    const CliRun run = RunCall(call);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(ReadFile(dir / "out/in/letter.txt"), ReadFile(ExampleDir() + "/expected/letter.txt"));
    EXPECT_EQ(ReadFile(dir / "out/in/reports/report.txt"), ReadFile(ExampleDir() + "/expected/report.txt"));
    const std::vector<std::string> outputs{"out/in/letter.txt", "out/in/reports/report.txt"};
    std::vector<std::string> written;
    for (const std::string& file : dir.files())
        if (file.rfind("out/", 0) == 0) written.push_back(file);
    EXPECT_EQ(written, outputs);
    EXPECT_TRUE(Contains(run.err, "totalword: gone.tw: no such file\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "totalword: 3 documents: 2 converted, 1 failed")) << run.err;

    const std::vector<std::string> report = Lines(ReadFile(dir / "report.jsonl"));
    ASSERT_EQ(report.size(), 3u);
    std::map<std::string, nlohmann::json> byPath;
    for (const std::string& line : report) {
        nlohmann::json entry = nlohmann::json::parse(line);
        for (const char* key : {"path", "output", "status", "bytes", "paragraphs", "milliseconds"})
            EXPECT_TRUE(entry.contains(key)) << key << " in " << line;
        EXPECT_TRUE(entry.at("milliseconds").is_number());
        byPath[entry.at("path").get<std::string>()] = entry;
    }
    EXPECT_EQ(byPath.at("in/letter.tw").at("status"), "ok");
    EXPECT_EQ(byPath.at("in/letter.tw").at("output"), "out/in/letter.txt");
    EXPECT_EQ(byPath.at("in/letter.tw").at("bytes"), ReadFile(ExamplePath("letter")).size());
    EXPECT_EQ(byPath.at("in/letter.tw").at("paragraphs"), 15);  // the lines with text of letter.txt
    EXPECT_EQ(byPath.at("gone.tw").at("status"), "failed");
    EXPECT_EQ(byPath.at("gone.tw").at("error"), "no such file");
}

// Paths piped in, documents side by side: the same outputs as one at a
// time, the report on standard output, nothing else there.
TEST(CliBatch, FilesFromStandardInputSideBySide) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    std::string list;
    for (int i = 0; i < 12; ++i) {
        const std::string name = dir / ("doc" + std::to_string(i) + ".tw");
        // The three examples take turns, four copies of each, so neighbouring documents differ and
        // outputs swapped between parallel jobs would be noticed.
        WriteFile(name, ReadFile(ExamplePath(i % 3 == 0 ? "letter" : i % 3 == 1 ? "report" : "minutes")));
        // Entries 0, 4 and 8 end in CR LF and the others in LF, so a CR left on a path would make
        // that file impossible to find.
        list += name + (i % 4 == 0 ? "\r\n" : "\n");
        // An empty line after the sixth path must be skipped; taken as a path, it would add a
        // thirteenth report line.
        if (i == 5) list += "\n";
    }
    for (const char* jobs : {"1", "4"}) {
        const std::string out = dir / (std::string("out") + jobs);
        // Standard input carries the list and standard output the report, so the documents have to
        // go to a folder. Each job count gets its own, out1 and out4, for the comparison below.
        const CliRun run = RunCli({"html", "--files-from", "-", "-j", jobs, "--out-dir", out, "--report", "-", "-q"}, list);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> report = Lines(run.out);
        EXPECT_EQ(report.size(), 12u);
        for (const std::string& line : report) EXPECT_EQ(nlohmann::json::parse(line).at("status"), "ok") << line;
    }
    for (int i = 0; i < 12; ++i) {
        // Absolute paths keep only their file names below the output folder.
        const std::string name = "doc" + std::to_string(i) + ".html";
        const std::string one = ReadFile(dir / ("out1/" + name));
        // Without this check, two empty outputs would compare equal and pass.
        EXPECT_FALSE(one.empty()) << name;
        EXPECT_EQ(one, ReadFile(dir / ("out4/" + name))) << name;
    }
}

// Two inputs that would make the same output: the check refuses the run
// before anything is written, the documents of other outputs included.
TEST(CliBatch, TwoInputsForOneOutputAreRefusedBeforeAnythingIsWritten) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "a/letter.tw", ReadFile(ExamplePath("letter")));
    WriteFile(dir / "b/letter.tw", ReadFile(ExamplePath("minutes")));
    WriteFile(dir / "b/minutes.tw", ReadFile(ExamplePath("minutes")));
    for (const char* jobs : {"1", "4"}) {
        const CliRun run = RunCli({"trace", "-j", jobs, dir / "b/minutes.tw", dir / "a/letter.tw", dir / "b/letter.tw",
                                   "--out-dir", dir / "out", "--report", dir / "report.jsonl"});
        EXPECT_EQ(run.status, 2) << jobs;
        EXPECT_EQ(run.err, "totalword: " + (dir / "out/letter.trace") + ": would be the output of both " +
                               (dir / "a/letter.tw") + " and " + (dir / "b/letter.tw") +
                               "\ntotalword: nothing was converted\n")
            << jobs;
        EXPECT_FALSE(fs::exists(dir / "out")) << jobs;
        EXPECT_FALSE(fs::exists(dir / "report.jsonl")) << jobs;
    }
    // Kept apart below a folder they share, both are converted.
    const CliRun apart = RunCli({"trace", dir / "a/letter.tw", dir / "b/letter.tw", "--out-dir", dir / "out",
                                 "--relative-to", dir.path().string(), "-q"});
    EXPECT_EQ(apart.status, 0) << apart.err;
    EXPECT_EQ(ReadFile(dir / "out/a/letter.trace"), ReadFile(ExampleDir() + "/expected/letter.trace"));
    EXPECT_EQ(ReadFile(dir / "out/b/letter.trace"), ReadFile(ExampleDir() + "/expected/minutes.trace"));
}

}  // namespace
}  // namespace totalword::testing
