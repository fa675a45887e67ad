// The C conversion library: failures come back as a code and a message
// (never a crash), outputs to a file are all or nothing, the paragraphs
// carry the layout, and documents convert side by side on several threads.
#include "totalword/convert.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

// Tests the C conversion library through its handles: documents opened from a path, from memory or
// from a pipe, options, converted buffers and the paragraph iterator. Small wrappers free the
// handles when a test leaves early, and ToMemory gathers a conversion's status, bytes, message and
// facts into one value. The expected text comes from the examples' expected folder, or from a
// conversion made alone when threads are compared. Failures are checked both by status code and by
// a part of tw_last_error, which has to be read before a later library call can replace it.
const std::vector<std::string> kExamples = {"letter", "report", "minutes"};

std::string ExamplePath(const std::string& name) { return ExampleDir() + "/" + name + ".tw"; }

// Owns one options handle and frees it on leaving scope. It must not be copied, as both copies
// would free the same handle, so the tests build it in place.
struct Options {
    Options() { EXPECT_EQ(tw_options_new(&options), TW_OK); }
    ~Options() { tw_options_free(options); }
    tw_options* options = nullptr;
};

// Owns one document handle. The status of opening is stored and not checked here, so failure tests
// can inspect it; after a failed opening the handle is expected to be null. As with Options, a
// copy would close the handle twice.
struct Document {
    explicit Document(const std::string& path) { status = tw_open_path(path.c_str(), TOTALWORD_MODULE_PATH, &document); }
    explicit Document(const std::string& bytes, const char* name) {
        status = tw_open_memory(bytes.data(), bytes.size(), name, TOTALWORD_MODULE_PATH, &document);
    }
    ~Document() { tw_close(document); }
    tw_status status;
    tw_document* document = nullptr;
};

// The document converted with options, or the status and message.
struct Converted {
    tw_status status;
    std::string bytes;
    std::string message;
    tw_facts facts{};
};

// Null options ask for the defaults. The buffer is copied by length and then freed, and the
// message is copied too, so the result stays valid through later library calls. When no buffer
// comes back, bytes stays empty.
Converted ToMemory(tw_document* document, const tw_options* options) {
    Converted result;
    char* data = nullptr;
    size_t size = 0;
    result.status = tw_convert_to_memory(document, options, &data, &size, &result.facts);
    if (data != nullptr) result.bytes.assign(data, size);
    tw_free(data);
    result.message = tw_last_error();
    return result;
}

// The first half of the letter: its layout area, at the end, is gone.
std::string Damaged() {
    const std::string whole = ReadFile(ExamplePath("letter"));
    // Integer division rounds down: of 1001 bytes the first 500 would remain.
    return whole.substr(0, whole.size() / 2);
}

struct FailureCase {
    std::string name;
    std::string path;  // opened from here; empty: the damaged letter, from memory
    std::string format;
    std::string encoding;
    bool strict;
    tw_status expected;
    std::string inMessage;
    bool namesDocument;  // the message begins with the document's path or name
    int errorNumber = 0;  // tw_last_errno's, when the document cannot be opened
};

// GoogleTest finds this by the parameter's type and prints the case's name in place of a dump of
// its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ConvertApiFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertApiFailure, ComesBackAsACodeAndAMessage) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string damaged = Damaged();
    const std::string path = c.path == "folder" ? dir.path().string() : c.path;
    Document document = c.path.empty() ? Document(damaged, "damaged.tw") : Document(path);
    const std::string label = (c.path.empty() ? "damaged.tw" : path) + ": ";
    if (document.status != TW_OK) {
        EXPECT_EQ(document.status, c.expected);
        EXPECT_EQ(document.document, nullptr);
        EXPECT_NE(std::string(tw_last_error()).find(c.inMessage), std::string::npos) << tw_last_error();
        EXPECT_EQ(std::string(tw_last_error()).rfind(label, 0) == 0, c.namesDocument) << tw_last_error();
        EXPECT_EQ(tw_last_errno(), c.errorNumber);
        return;
    }
    Options options;
    tw_status status = TW_OK;
    if (!c.format.empty()) status = tw_options_set_format(options.options, c.format.c_str());
    if (status == TW_OK && !c.encoding.empty()) status = tw_options_set_encoding(options.options, c.encoding.c_str());
    if (status == TW_OK) status = tw_options_set_strict(options.options, c.strict ? 1 : 0);
    if (status == TW_OK) {
        const Converted converted = ToMemory(document.document, options.options);
        EXPECT_EQ(converted.bytes, "");
        status = converted.status;
        // A file output is not made either.
        const std::string target = (dir.path() / "out").string();
        EXPECT_EQ(tw_convert_to_file(document.document, options.options, target.c_str(), nullptr), c.expected);
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(status, c.expected);
    EXPECT_NE(std::string(tw_last_error()).find(c.inMessage), std::string::npos) << tw_last_error();
    EXPECT_EQ(std::string(tw_last_error()).rfind(label, 0) == 0, c.namesDocument) << tw_last_error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertApiFailure,
    ::testing::Values(
        FailureCase{"MissingFile", "/nonexistent/letter.tw", "", "", false, TW_ERROR_OPEN, "no such file", true,
                    ENOENT},
        FailureCase{"Folder", "folder", "", "", false, TW_ERROR_OPEN, "directory", true, EISDIR},
        FailureCase{"DamagedDocumentWhenStrict", "", "", "", true, TW_ERROR_NOT_TOTALWORD, "does not look like",
                    true},
        // Options belong to no document: their messages name none.
        FailureCase{"BadFormatName", ExamplePath("letter"), "docx", "", false, TW_ERROR_FORMAT, "docx", false},
        FailureCase{"UnknownCodePage", ExamplePath("letter"), "", "NO-SUCH-PAGE", false, TW_ERROR_ENCODING,
                    "NO-SUCH-PAGE", false}),
    [](const auto& info) { return info.param.name; });

TEST(ConvertApi, NullArgumentsAndAMissingModuleAreFailuresNotCrashes) {
    tw_document* document = nullptr;
    EXPECT_EQ(tw_open_path(nullptr, nullptr, &document), TW_ERROR_ARGUMENT);
    EXPECT_EQ(tw_open_path(ExamplePath("letter").c_str(), nullptr, nullptr), TW_ERROR_ARGUMENT);
    EXPECT_EQ(tw_convert_to_memory(nullptr, nullptr, nullptr, nullptr, nullptr), TW_ERROR_ARGUMENT);
    EXPECT_EQ(tw_options_set_format(nullptr, "text"), TW_ERROR_ARGUMENT);
    EXPECT_EQ(tw_paragraphs_next(nullptr), nullptr);
    EXPECT_EQ(tw_paragraphs_role(nullptr, nullptr), TW_ERROR_ARGUMENT);
    EXPECT_EQ(tw_paragraphs_text(nullptr, nullptr, nullptr), TW_ERROR_ARGUMENT);
    EXPECT_EQ(tw_options_set_width(nullptr, 72), TW_ERROR_ARGUMENT);
    // The document itself is good here, so only the module's path can be at fault, and the message
    // has to name it.
    EXPECT_EQ(tw_open_path(ExamplePath("letter").c_str(), "/nonexistent/libtotalword.so", &document),
              TW_ERROR_MODULE);
    EXPECT_NE(std::string(tw_last_error()).find("/nonexistent/libtotalword.so"), std::string::npos);
    // Neither kind of failed opening may leave anything in the caller's pointer.
    EXPECT_EQ(document, nullptr);
}

TEST(ConvertApi, ADamagedDocumentConvertsWhenNotStrictAndSaysSo) {
    Document document(Damaged(), "damaged.tw");
    // Damage is no reason to refuse the opening. It shows in the facts of the conversion, or as an
    // error when strict is set.
    ASSERT_EQ(document.status, TW_OK);
    const Converted converted = ToMemory(document.document, nullptr);
    ASSERT_EQ(converted.status, TW_OK) << converted.message;
    EXPECT_EQ(converted.facts.looks_like_totalword, 0);
    EXPECT_EQ(converted.facts.layout_area_found, 0);
}

TEST(ConvertApi, AFailedWriteLeavesTheFileAsItWas) {
    TempDir dir;
    Document document(ExamplePath("letter"));
    ASSERT_EQ(document.status, TW_OK);
    const std::string target = (dir.path() / "letter.txt").string();
    WriteFile(target, "before");
    // A successful conversion replaces the old content whole, which gives the failing case below
    // something to differ from.
    ASSERT_EQ(tw_convert_to_file(document.document, nullptr, target.c_str(), nullptr), TW_OK);
    EXPECT_EQ(ReadFile(target), ReadFile(ExampleDir() + "/expected/letter.txt"));
    // A folder in the way of the output.
    const std::string folder = (dir.path() / "sub").string();
    fs::create_directory(folder);
    EXPECT_EQ(tw_convert_to_file(document.document, nullptr, folder.c_str(), nullptr), TW_ERROR_WRITE);
    EXPECT_NE(std::string(tw_last_error()).find("directory"), std::string::npos) << tw_last_error();
    EXPECT_TRUE(fs::is_directory(folder));
    // The failed write just above must not make the final sync report an error.
    EXPECT_EQ(tw_sync_outputs(), TW_OK);
}

TEST(ConvertApi, MemoryAndFileGiveTheSameOutputAndFacts) {
    for (const std::string& name : kExamples) {
        Document fromFile(ExamplePath(name));
        Document fromMemory(ReadFile(ExamplePath(name)), (name + ".tw").c_str());
        ASSERT_EQ(fromFile.status, TW_OK);
        ASSERT_EQ(fromMemory.status, TW_OK);
        Options options;
        ASSERT_EQ(tw_options_set_format(options.options, "html"), TW_OK);
        const Converted a = ToMemory(fromFile.document, options.options);
        const Converted b = ToMemory(fromMemory.document, options.options);
        ASSERT_EQ(a.status, TW_OK) << a.message;
        EXPECT_EQ(a.bytes, b.bytes) << name;
        tw_facts facts{};
        ASSERT_EQ(tw_document_facts(fromFile.document, &facts), TW_OK);
        EXPECT_EQ(facts.paragraphs, a.facts.paragraphs);
        EXPECT_EQ(facts.characters, a.facts.characters);
        EXPECT_EQ(facts.bytes, ReadFile(ExamplePath(name)).size());
        EXPECT_EQ(facts.looks_like_totalword, 1);
        // A document in memory learns its layout area as a file does.
        for (const tw_facts& read : {a.facts, b.facts}) {
            EXPECT_EQ(read.looks_like_totalword, 1) << name;
            EXPECT_EQ(read.layout_area_offset, facts.layout_area_offset) << name;
            EXPECT_EQ(read.layout_records, facts.layout_records) << name;
        }
        tw_facts inMemory{};
        ASSERT_EQ(tw_document_facts(fromMemory.document, &inMemory), TW_OK);
        EXPECT_EQ(inMemory.looks_like_totalword, 1) << name;
        EXPECT_EQ(inMemory.layout_area_offset, facts.layout_area_offset) << name;
    }
}

// The body paragraphs' text is the text output's: a line per paragraph, the
// segments joined by tabs, a form feed before a page break's next line.
TEST(ConvertApi, ParagraphsHoldTheTextOutputsTextAndTheLayout) {
    for (const std::string& name : kExamples) {
        Document document(ExamplePath(name));
        ASSERT_EQ(document.status, TW_OK);
        tw_paragraphs* paragraphs = nullptr;
        ASSERT_EQ(tw_paragraphs_open(document.document, nullptr, &paragraphs), TW_OK) << tw_last_error();
        std::string text;
        // These three collect over all body paragraphs. An example need only show one kind of
        // layout, but with none at all the layout fields would have gone untested.
        bool indented = false;
        bool aligned = false;
        bool tabbed = false;
        while (const tw_paragraph* paragraph = tw_paragraphs_next(paragraphs)) {
            tw_paragraph_role role{};
            ASSERT_EQ(tw_paragraphs_role(paragraphs, &role), TW_OK) << tw_last_error();
            if (role.role != TW_ROLE_BODY) continue;  // header and footer lines are not the text output's
            // The form feed stands at the start of the new page's line, after the newline that
            // ended the paragraph before it.
            if (paragraph->page_break_before) text += "\f";
            const char* shown = nullptr;
            size_t length = 0;
            ASSERT_EQ(tw_paragraphs_text(paragraphs, &shown, &length), TW_OK) << tw_last_error();
            text += std::string(shown, length) + "\n";
            // The runs hold that text: as they are where nothing is raised
            // or lowered (the text shows raised digits in their own forms).
            std::vector<std::string> segments(paragraph->segment_count);
            bool positioned = false;
            for (size_t i = 0; i < paragraph->run_count; ++i) {
                const tw_run& run = paragraph->runs[i];
                // Stops the test before a bad index could write outside the vector.
                ASSERT_LT(run.segment, segments.size());
                segments[run.segment] += std::string(run.text, run.length);
                positioned = positioned || (run.attributes & (TW_SUPERSCRIPT | TW_SUBSCRIPT)) != 0;
            }
            std::string joined;
            for (size_t i = 0; i < segments.size(); ++i) joined += (i > 0 ? "\t" : "") + segments[i];
            // A raised 2 is a plain "2" in its run but "²" in the shown text, so paragraphs with
            // raised or lowered runs are left out of this comparison. Their shown text is still
            // checked against the expected file below.
            if (!positioned) {
                EXPECT_EQ(std::string(shown, length), joined) << name;
            }
            indented = indented || paragraph->left_indent > 0;
            aligned = aligned || paragraph->alignment != TW_ALIGN_LEFT;
            tabbed = tabbed || paragraph->tab_count > 0;
        }
        tw_paragraphs_close(paragraphs);
        EXPECT_EQ(text, ReadFile(ExampleDir() + "/expected/" + name + ".txt")) << name;
        EXPECT_TRUE(indented || aligned || tabbed) << name << ": no layout seen";
    }
}

// The descriptors this process has open.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A program may hold thousands of documents: an open document holds no
// descriptor between calls, and each call reads the file as it is then.
TEST(ConvertApi, AnOpenDocumentHoldsNoDescriptor) {
    TempDir dir;
    const std::string path = dir / "letter.tw";
    WriteFile(path, ReadFile(ExamplePath("letter")));
    const size_t before = OpenDescriptors();
    std::vector<std::unique_ptr<Document>> documents;
    for (int i = 0; i < 200; ++i) {
        documents.push_back(std::make_unique<Document>(path));
        ASSERT_EQ(documents.back()->status, TW_OK) << tw_last_error();
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ToMemory(documents.front()->document, nullptr).bytes, ReadFile(ExampleDir() + "/expected/letter.txt"));
    EXPECT_EQ(OpenDescriptors(), before);
    WriteFile(path, ReadFile(ExamplePath("report")));
    EXPECT_EQ(ToMemory(documents.back()->document, nullptr).bytes, ReadFile(ExampleDir() + "/expected/report.txt"));
    fs::remove(path);
    const Converted gone = ToMemory(documents[1]->document, nullptr);
    EXPECT_EQ(gone.status, TW_ERROR_OPEN);
    EXPECT_EQ(gone.message, path + ": no such file");
    EXPECT_EQ(tw_last_errno(), ENOENT);
}

// tw_open_path's opening is the one the first conversion reads: a pipe,
// which can be read once, converts (a second opening would wait forever
// for a writer; ctest's time limit would end the test).
TEST(ConvertApi, APipeIsReadFromTheOpeningOnce) {
    TempDir dir;
    const std::string pipe = dir / "letter.tw";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing waits for a reader and opening it for reading waits for a writer,
    // so the two ends have to be opened on different threads.
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        out << ReadFile(ExamplePath("letter"));
    });
    Document document(pipe);
    // Joined before the first ASSERT: a failing one returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    writer.join();
    ASSERT_EQ(document.status, TW_OK) << tw_last_error();
    const Converted converted = ToMemory(document.document, nullptr);
    ASSERT_EQ(converted.status, TW_OK) << converted.message;
    EXPECT_EQ(converted.bytes, ReadFile(ExampleDir() + "/expected/letter.txt"));
}

// Every thread converts every example in every format at once; each output
// is the one a lone conversion makes (odt's compressor is each thread's own).
TEST(ConvertApiThreads, DocumentsConvertSideBySide) {
    const std::vector<std::string> formats = {"text", "html", "md", "fodt", "odt", "trace"};
    std::vector<std::string> alone;
    std::vector<Options> options(formats.size());
    for (size_t f = 0; f < formats.size(); ++f) {
        ASSERT_EQ(tw_options_set_format(options[f].options, formats[f].c_str()), TW_OK);
        for (const std::string& name : kExamples) {
            Document document(ExamplePath(name));
            const Converted converted = ToMemory(document.document, options[f].options);
            ASSERT_EQ(converted.status, TW_OK) << converted.message;
            alone.push_back(converted.bytes);
        }
    }
    constexpr int kThreads = 6;
    std::vector<std::vector<std::string>> outputs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t f = 0; f < formats.size(); ++f)
                    for (const std::string& name : kExamples) {
                        // Half the threads read from memory.
                        Document document = t % 2 == 0 ? Document(ExamplePath(name))
                                                       : Document(ReadFile(ExamplePath(name)), (name + ".tw").c_str());
                        const Converted converted = ToMemory(document.document, options[f].options);
                        if (round == 0) outputs[t].push_back(converted.status == TW_OK ? converted.bytes : converted.message);
                    }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(outputs[t], alone) << "thread " << t;
}

}  // namespace
}  // namespace totalword::testing
