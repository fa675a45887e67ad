// The host toolkit on its own, without the filter: host files, the trace
// renderer, the routine dispatch and the document driver, the last two
// against a scripted stand-in for the filter's entry points.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/dispatch.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/trace.h"

namespace totalword {
namespace {

using host::FdHostFile;
using host::HostFileMonitor;
using host::HostFileOp;
using host::MemoryHostFile;
using host::TraceEvent;
using host::TraceRenderer;
using Lines = std::vector<std::string>;

static_assert(sizeof(TabRecord) == 12 && offsetof(TabRecord, tabPosition) == 8);
static_assert(sizeof(FileInfo) == 14);
// Standard layout keeps the members in declared order at well-defined offsets, so C code can use
// the same record.
static_assert(std::is_standard_layout_v<HostFile> && sizeof(HostFile) == 5 * sizeof(KpProc));

// ===========================================================================
// Host files, both kinds through the same cases

struct Subject {
    // file and monitor point into the object that owner keeps alive, so neither may be used after
    // the Subject is gone. As a shared_ptr<void>, owner hides which kind of host file it is yet
    // still destroys it with the right destructor.
    HostFile* file = nullptr;
    HostFileMonitor* monitor = nullptr;
    std::shared_ptr<void> owner;
    std::function<void(std::uint32_t)> place;  // put it at a position, uncounted
};

using SubjectMaker = Subject (*)(const std::string& bytes);

Subject MakeMemory(const std::string& bytes) {
    auto file = std::make_shared<MemoryHostFile>(bytes);
    MemoryHostFile* raw = file.get();
    // The lambda captures the raw pointer, not the shared one; it is valid because owner travels
    // in the same Subject.
    return {raw->get(), &raw->monitor(), file, [raw](std::uint32_t at) { raw->setPosition(at); }};
}

Subject MakeFd(const std::string& bytes) {
    // mkstemp replaces the X characters in place, so the path has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/totalword-hostfile-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    std::string error;
    std::shared_ptr<FdHostFile> file = FdHostFile::open(path, &error);
    // Removing the name right after opening leaves nothing behind in /tmp, even when a test fails:
    // the open descriptor keeps the contents readable until it is closed.
    unlink(path);
    EXPECT_NE(file, nullptr) << error;
    FdHostFile* raw = file.get();
    return {raw->get(), &raw->monitor(), file, [raw](std::uint32_t at) { EXPECT_TRUE(raw->setPosition(at)); }};
}

struct Kind {
    const char* name;
    SubjectMaker make;
};

// GoogleTest finds this function by argument type and prints the name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

class HostFileTest : public ::testing::TestWithParam<Kind> {
protected:
    Subject make(const std::string& bytes) { return GetParam().make(bytes); }

    static std::uint32_t Tell(const Subject& s) {
        // The odd starting value shows up in the caller's comparison if tell reports success
        // without storing a position.
        std::uint32_t position = 0xDEADBEEF;
        EXPECT_EQ(s.file->tell(s.file, &position), 0u);
        return position;
    }
    // Returns just the bytes delivered, so an empty string means a successful read at the end,
    // while a failed read gives "<failed>". A caller that needs the result code itself passes a
    // pointer for it.
    static std::string Read(const Subject& s, std::uint32_t size, std::uint32_t* result = nullptr) {
        std::string buffer(size, '\0');
        std::uint32_t count = 0xDEADBEEF;
        const std::uint32_t r = s.file->read(s.file, buffer.data(), size, &count);
        if (result != nullptr) {
            *result = r;
        }
        if (r != 0) {
            return "<failed>";
        }
        EXPECT_LE(count, size);
        // The buffer was made as large as the request; cutting it to the count keeps the padding
        // zeros out of the comparison.
        buffer.resize(count);
        return buffer;
    }
};

// Ten bytes read four at a time come as 4, 4, 2, 0 and 0. A read at the end still succeeds, can be
// repeated, and counts among the 5 reads while adding nothing to the 10 bytes delivered.
TEST_P(HostFileTest, ReadsUpToTheSizeAndZeroOnlyAtTheEnd) {
    const Subject s = make("abcdefghij");
    EXPECT_EQ(s.file->reserved1, nullptr);
    EXPECT_EQ(s.file->reserved3, nullptr);
    EXPECT_EQ(Read(s, 4), "abcd");
    EXPECT_EQ(Read(s, 4), "efgh");
    EXPECT_EQ(Read(s, 4), "ij");
    EXPECT_EQ(Read(s, 4), "");
    EXPECT_EQ(Read(s, 4), "");
    EXPECT_EQ(Tell(s), 10u);
    EXPECT_EQ(s.monitor->stats().reads, 5u);
    EXPECT_EQ(s.monitor->stats().tells, 1u);
    EXPECT_EQ(s.monitor->stats().seeks, 0u);
    EXPECT_EQ(s.monitor->stats().bytesDelivered, 10u);
}

// One seek made from position 5 in a file of ten bytes, with what must be true after it.
struct SeekCase {
    std::uint32_t origin;
    std::uint32_t offset;
    bool succeeds;
    std::uint32_t position;  // afterwards (from 5 when it fails)
    std::string next;        // what a read of 3 then delivers
};

void PrintTo(const SeekCase& c, std::ostream* os) {
    *os << "origin " << c.origin << " offset " << static_cast<std::int32_t>(c.offset);
}

class HostFileSeekTest : public ::testing::TestWithParam<std::tuple<Kind, SeekCase>> {};

TEST_P(HostFileSeekTest, MovesFromTheStartOrTheEnd) {
    const SeekCase& c = std::get<1>(GetParam());
    const Subject s = std::get<0>(GetParam()).make("abcdefghij");
    // Starting from 5 makes a refused seek visible: the position must still be 5, not 0 or the
    // requested place.
    s.place(5);
    const std::uint32_t result = s.file->seek(s.file, c.origin, c.offset);
    // Only zero or nonzero is compared, so the host file is free to choose its failure code.
    EXPECT_EQ(result == 0, c.succeeds);
    std::uint32_t position = 0;
    ASSERT_EQ(s.file->tell(s.file, &position), 0u);
    EXPECT_EQ(position, c.position);
    std::string buffer(3, '\0');
    std::uint32_t count = 0;
    // Reading has to succeed from whatever position the seek left. After a seek to 25, beyond the
    // ten bytes, it delivers a count of 0 and no error.
    ASSERT_EQ(s.file->read(s.file, buffer.data(), 3, &count), 0u);
    EXPECT_EQ(buffer.substr(0, count), c.next);
    EXPECT_EQ(s.monitor->stats().seeks, 1u);
}

// Two kinds times ten seeks make 20 tests. The offset is unsigned but acts as signed from the end:
// -4 gives 10 - 4 = 6 and reads "ghi", -10 reaches the start exactly, and -11 would land before it
// and is refused. Origins 1 and 7 are refused whatever the offset.
INSTANTIATE_TEST_SUITE_P(
    Seeks, HostFileSeekTest,
    ::testing::Combine(::testing::Values(Kind{"memory", &MakeMemory}, Kind{"fd", &MakeFd}),
                       ::testing::Values(SeekCase{0, 3, true, 3, "def"}, SeekCase{0, 0, true, 0, "abc"},
                                         SeekCase{0, 10, true, 10, ""}, SeekCase{0, 25, true, 25, ""},
                                         SeekCase{2, 0, true, 10, ""},
                                         SeekCase{2, static_cast<std::uint32_t>(-4), true, 6, "ghi"},
                                         SeekCase{2, static_cast<std::uint32_t>(-10), true, 0, "abc"},
                                         SeekCase{2, static_cast<std::uint32_t>(-11), false, 5, "fgh"},
                                         SeekCase{1, 2, false, 5, "fgh"}, SeekCase{7, 0, false, 5, "fgh"})));

TEST_P(HostFileTest, StandsWhereItWasPut) {
    std::string bytes(300, 'x');
    // The one 'A' among 300 bytes shows that the read started at exactly 100; one byte off would
    // give an 'x'.
    bytes[100] = 'A';
    const Subject s = make(bytes);
    s.place(100);
    EXPECT_EQ(Tell(s), 100u);
    EXPECT_EQ(Read(s, 1), "A");
    EXPECT_EQ(s.monitor->stats().seeks, 0u) << "placing is not a counted seek";
}

TEST_P(HostFileTest, FailingReadsDeliverNothingAndKeepThePosition) {
    const Subject s = make("abcdef");
    // The fault is a countdown: two reads fail and the third works. It delivers "abcd" from the
    // very start, so the failures did not move the position. Failed reads are counted as reads but
    // add no bytes.
    s.monitor->faults().failReads = 2;
    std::uint32_t result = 0;
    EXPECT_EQ(Read(s, 4, &result), "<failed>");
    EXPECT_NE(result, 0u);
    EXPECT_EQ(Read(s, 4, &result), "<failed>");
    EXPECT_EQ(Read(s, 4), "abcd");
    EXPECT_EQ(Tell(s), 4u);
    EXPECT_EQ(s.monitor->stats().reads, 3u);
    EXPECT_EQ(s.monitor->stats().bytesDelivered, 4u);
}

TEST_P(HostFileTest, FailingSeekKeepsThePosition) {
    const Subject s = make("abcdef");
    // One seek fails and the same seek then succeeds, so the failure comes from the fault setting
    // and not from the arguments.
    s.monitor->faults().failSeeks = 1;
    EXPECT_NE(s.file->seek(s.file, 0, 4), 0u);
    EXPECT_EQ(Tell(s), 0u);
    EXPECT_EQ(s.file->seek(s.file, 0, 4), 0u);
    EXPECT_EQ(Tell(s), 4u);
}

TEST_P(HostFileTest, FailingTellStoresNothing) {
    const Subject s = make("abcdef");
    s.monitor->faults().failTells = 1;
    std::uint32_t position = 0xDEADBEEF;
    EXPECT_NE(s.file->tell(s.file, &position), 0u);
    // A failing tell must leave the caller's variable as it was, so the starting value has to
    // survive.
    EXPECT_EQ(position, 0xDEADBEEFu);
    EXPECT_EQ(Tell(s), 0u);
}

TEST_P(HostFileTest, ShortReadsWhenLimited) {
    const Subject s = make("abcdefgh");
    // A read delivers the smallest of the request, the limit and what is left: 2048 gives 3 bytes,
    // 2 gives 2, and 2048 gives the last 3. A count below the request therefore does not mean the
    // end here; only a count of 0 does.
    s.monitor->faults().maxReadSize = 3;
    EXPECT_EQ(Read(s, 2048), "abc");
    EXPECT_EQ(Read(s, 2), "de");
    EXPECT_EQ(Read(s, 2048), "fgh");
    EXPECT_EQ(Read(s, 2048), "");
}

TEST_P(HostFileTest, LogsEveryOperationWhenAsked) {
    const Subject s = make("abcdef");
    s.monitor->setLogging(true);
    s.monitor->faults().failSeeks = 1;
    Read(s, 4);
    s.file->seek(s.file, 0, 1);
    s.file->seek(s.file, 2, static_cast<std::uint32_t>(-1));
    Tell(s);
    Read(s, 4);
    using K = HostFileOp::Kind;
    // Each entry holds the kind, two arguments, the value delivered and the result. The read moves
    // to 4, the failing seek stays there with result 1, the seek to one before the end goes to 5,
    // tell delivers 5, and the last read asks for 4 bytes but gets the single one left.
    const std::vector<HostFileOp> expected = {{K::Read, 4, 0, 4, 0},
                                              {K::Seek, 0, 1, 0, 1},
                                              {K::Seek, 2, 0xFFFFFFFF, 0, 0},
                                              {K::Tell, 0, 0, 5, 0},
                                              {K::Read, 4, 0, 1, 0}};
    EXPECT_EQ(s.monitor->log(), expected);
    EXPECT_EQ(s.monitor->stats().operations(), 5u);
    // Resetting the counters also empties the log.
    s.monitor->resetStats();
    EXPECT_TRUE(s.monitor->log().empty());
    EXPECT_EQ(s.monitor->stats().operations(), 0u);
}

// The generator ends each test name in "memory" or "fd" instead of an index. GoogleTest accepts
// only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(Kinds, HostFileTest, ::testing::Values(Kind{"memory", &MakeMemory}, Kind{"fd", &MakeFd}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryHostFile, RecordLeadsToTheObject) {
    MemoryHostFile file("abc", 2);
    EXPECT_EQ(MemoryHostFile::From(file.get()), &file);
    // The record sits at the very start of the object, so the HostFile pointer passed to a
    // callback is also the address of the object it belongs to.
    EXPECT_EQ(static_cast<void*>(file.get()), static_cast<void*>(&file));
    // The second constructor argument is the starting position.
    EXPECT_EQ(file.position(), 2u);
    EXPECT_EQ(file.size(), 3u);
}

TEST(FdHostFile, DeliversFullReadsFromAPipe) {
    // A pipe hands out what has been written so far; the host file reads on
    // until the request is met, so a count below the size means the end.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Writing from a second thread lets the reader find the pipe partly filled, which is the case
    // under test.
    std::thread writer([fd = fds[1]] {
        const std::string piece(100, 'p');
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(write(fd, piece.data(), piece.size()), 100);
        }
        // Closing the write end is what produces the end of input. Without it, the second read
        // would wait forever for the bytes missing from its 2048.
        close(fd);
    });
    FdHostFile file(fds[0]);
    std::vector<char> buffer(2048);
    std::vector<std::uint32_t> counts;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t count = 0;
        ASSERT_EQ(file.get()->read(file.get(), buffer.data(), 2048, &count), 0u);
        counts.push_back(count);
    }
    // The thread has to be joined before its object is destroyed, otherwise the program is
    // terminated.
    writer.join();
    // The writer sends 30 * 100 = 3000 bytes: one full read of 2048, the remaining 952, and then 0
    // at the end.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{2048, 952, 0}));
    close(fds[0]);
}

TEST(FdHostFile, BorrowedDescriptorStaysOpen) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    { FdHostFile file(fds[0]); }
    // fcntl answers -1 for a closed descriptor, so any other result shows that destroying the host
    // file left it open. Whoever passes a descriptor to the constructor also has to close it.
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    close(fds[0]);
    close(fds[1]);
}

TEST(FdHostFile, OpenReportsAMissingFile) {
    std::string error;
    EXPECT_EQ(FdHostFile::open("/nonexistent/file.tw", &error), nullptr);
    // The message must name the path, so that a user can tell which file could not be opened.
    EXPECT_NE(error.find("/nonexistent/file.tw"), std::string::npos) << error;
}

// ===========================================================================
// The trace renderer

struct FormatCase {
    // The label becomes part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* label;
    // The call goes through the Listener interface, as the dispatch makes it, and not directly to
    // the renderer.
    std::function<void(host::Listener&)> call;
    const char* line;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

class TraceFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TraceFormatTest, OneLinePerCall) {
    TraceRenderer trace;
    GetParam().call(trace);
    // Comparing the whole list also catches a call that writes a second line.
    EXPECT_EQ(trace.lines(), (Lines{GetParam().line}));
}

// Several routines appear twice to fix how numbers are printed. Characters and spacing are
// unsigned, so 0xFFFF becomes 65535 and 0xFFFFFFFF becomes 4294967295; indents and tab positions
// are signed, such as -4032 and -288. Of the five values in a TabRecord, the two zeros in the
// middle are not printed.
INSTANTIATE_TEST_SUITE_P(
    Routines, TraceFormatTest,
    ::testing::Values(
        FormatCase{"EmitChar", [](host::Listener& l) { l.emitChar(65); }, "SoEmitChar 65"},
        FormatCase{"EmitCharTyped", [](host::Listener& l) { l.emitCharTyped(46, 6); }, "SoEmitCharTyped 46 6"},
        FormatCase{"EmitCharTypedHigh", [](host::Listener& l) { l.emitCharTyped(0xFFFF, 6); },
                   "SoEmitCharTyped 65535 6"},
        FormatCase{"EmitSpecial", [](host::Listener& l) { l.emitSpecial(4, 1); }, "SoEmitSpecial 4 1"},
        FormatCase{"CharAttr", [](host::Listener& l) { l.charAttr(2, 1); }, "SoCharAttr 2 1"},
        FormatCase{"ParaAlign", [](host::Listener& l) { l.paraAlign(4); }, "SoParaAlign 4"},
        FormatCase{"ParaIndents", [](host::Listener& l) { l.paraIndents(1296, 2160, 2016); },
                   "SoParaIndents 1296 2160 2016"},
        FormatCase{"ParaIndentsSigned", [](host::Listener& l) { l.paraIndents(-4032, 0, -1); },
                   "SoParaIndents -4032 0 -1"},
        FormatCase{"TabsBegin", [](host::Listener& l) { l.tabsBegin(); }, "SoTabsBegin"},
        FormatCase{"TabStop", [](host::Listener& l) { l.tabStop(TabRecord{4, 46, 0, 0, 4320}); },
                   "SoTabStop 4 46 4320"},
        FormatCase{"TabStopSigned", [](host::Listener& l) { l.tabStop(TabRecord{1, 0, 0, 0, -288}); },
                   "SoTabStop 1 0 -288"},
        FormatCase{"TabsEnd", [](host::Listener& l) { l.tabsEnd(); }, "SoTabsEnd"},
        FormatCase{"ParaMargins", [](host::Listener& l) { l.paraMargins(0, 12240); }, "SoParaMargins 0 12240"},
        FormatCase{"Break", [](host::Listener& l) { l.breakAt(1, 0); }, "SoBreak 1 0"},
        FormatCase{"SectionType", [](host::Listener& l) { l.sectionType(0); }, "SoSectionType 0"},
        FormatCase{"FontSize", [](host::Listener& l) { l.fontSize(12); }, "SoFontSize 12"},
        FormatCase{"ParaSpacing", [](host::Listener& l) { l.paraSpacing(3, 480, 0, 0); },
                   "SoParaSpacing 3 480 0 0"},
        FormatCase{"ParaSpacingUnsigned", [](host::Listener& l) { l.paraSpacing(3, 0xFFFFFFFF, 0, 0); },
                   "SoParaSpacing 3 4294967295 0 0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TraceRenderer, ChunkEndsAreRecordedOnlyWhenAsked) {
    TraceRenderer trace;
    trace.chunkEnd(0);
    // The first chunk end passes without a trace and is not added later, when recording is
    // switched on.
    EXPECT_EQ(trace.lines(), Lines{});
    trace.recordChunkEnds(true);
    trace.chunkEnd(0);
    trace.chunkEnd(0xFFFF);
    EXPECT_EQ(trace.lines(), (Lines{"-- chunk end 0", "-- chunk end 65535"}));
}

// The answers to SoBreak can be one fixed value, a list with a fallback, or a function. Each call
// of answerBreaks replaces the rule set before it.
TEST(TraceRenderer, BreakAnswers) {
    TraceRenderer trace;
    EXPECT_EQ(trace.breakAt(1, 0), 0u) << "by default reading goes on";
    trace.answerBreaks(1u);
    EXPECT_EQ(trace.breakAt(1, 0), 1u);
    EXPECT_EQ(trace.breakAt(2, 0), 1u);

    // The list is used up in order, 1, 0 and 7, whatever the kind of break; from then on each
    // break gets the fallback 2.
    trace.answerBreaks(std::vector<std::uint32_t>{1, 0, 7}, 2);
    EXPECT_EQ(trace.breakAt(1, 0), 1u);
    EXPECT_EQ(trace.breakAt(1, 0), 0u);
    EXPECT_EQ(trace.breakAt(1, 0), 7u);
    EXPECT_EQ(trace.breakAt(1, 0), 2u);
    EXPECT_EQ(trace.breakAt(2, 0), 2u);

    trace.answerBreaks(TraceRenderer::StopAtParagraphs());
    EXPECT_EQ(trace.breakAt(1, 0), 1u);
    EXPECT_EQ(trace.breakAt(2, 0), 0u);

    std::vector<std::uint32_t> kinds;
    trace.answerBreaks([&kinds](std::uint32_t kind, std::uint32_t arg) {
        kinds.push_back(kind);
        return arg + 5;
    });
    EXPECT_EQ(trace.breakAt(2, 1), 6u);
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{2}));
    // The eleven are 1 default answer, 2 fixed ones, 5 from the list and its fallback, 2 from
    // StopAtParagraphs and 1 from the function.
    EXPECT_EQ(trace.lines().size(), 11u) << "every SoBreak is recorded whatever the answer";
}

TEST(TraceRenderer, WritesLinesToAStreamAndHandsOutEvents) {
    std::ostringstream out;
    TraceRenderer trace(out);
    std::vector<std::string> names;
    std::vector<std::vector<std::int64_t>> args;
    // The sink copies the name and the arguments, because the event is passed by reference and the
    // checks run after the call is over.
    trace.setEventSink([&](const TraceEvent& event) {
        names.emplace_back(event.name);
        args.emplace_back(event.args().begin(), event.args().end());
    });
    trace.recordChunkEnds(true);
    trace.paraIndents(-1, 2, 3);
    trace.tabsBegin();
    trace.chunkEnd(0);

    EXPECT_EQ(out.str(), "SoParaIndents -1 2 3\nSoTabsBegin\n-- chunk end 0\n");
    EXPECT_EQ(trace.text(), out.str());
    // In an event a chunk end is called "chunkEnd", while its line reads "-- chunk end 0". Code
    // that works with events must look for the first form.
    EXPECT_EQ(names, (std::vector<std::string>{"SoParaIndents", "SoTabsBegin", "chunkEnd"}));
    EXPECT_EQ(args, (std::vector<std::vector<std::int64_t>>{{-1, 2, 3}, {}, {0}}));

    // With keepLines off, new lines still go to the stream but are no longer stored, so memory
    // does not grow with the document. The three lines stored before remain until takeLines moves
    // them out.
    trace.keepLines(false);
    trace.fontSize(9);
    EXPECT_EQ(trace.lines().size(), 3u);
    // "SoFontSize 9" and its newline are 13 characters, so this looks at the last line written.
    EXPECT_EQ(out.str().substr(out.str().size() - 13), "SoFontSize 9\n");
    EXPECT_EQ(trace.takeLines().size(), 3u);
    EXPECT_TRUE(trace.lines().empty());
}

TEST(TraceFormat, EventsFormatTheirArguments) {
    TraceEvent event;
    event.name = "SoBreak";
    event.values = {2, 0, 99, 99};
    // Only the first count values belong to the event, so the two 99s must not be printed. With
    // count 1, the chunk end below prints just the leading 2.
    event.count = 2;
    EXPECT_EQ(host::FormatTraceLine(event), "SoBreak 2 0");
    event.name = host::kChunkEndEvent;
    event.count = 1;
    EXPECT_EQ(host::FormatTraceLine(event), "-- chunk end 2");
}

// ===========================================================================
// A stand-in for the filter's entry points. The state record, the input
// buffer and the "module" are all this one object.

struct FakeFilter {
    // The names of the entry points in the order they were called; most tests of the calling order
    // compare this list as a whole.
    std::vector<std::string> calls;
    std::array<KpProc, 70> slots{};
    std::uint32_t user1 = 0;
    std::uint32_t user2 = 0;
    host::SavedPosition prefix{};
    // One entry per KpStreamRead: what the read does, and its result.
    std::vector<std::function<std::uint32_t(FakeFilter&)>> reads;
    // Index of the next entry in reads. A test that replaces the script for another document has
    // to set this back to 0.
    std::size_t nextRead = 0;
    bool failAlloc = false;
    bool failLocalUp = false;
    HostFile* file = nullptr;
    HostFile* handBack = nullptr;  // when set, what KpLocalDown gives back

    // The driver treats the state and the input buffer as opaque pointers, so any two recognisable
    // addresses will do. FromState and FromInput compare the addresses and do not read through
    // them.
    FilterState* state() { return reinterpret_cast<FilterState*>(this); }
    InputBuffer* input() { return reinterpret_cast<InputBuffer*>(&calls); }

    template <typename Proc, typename... Args>
    std::uint32_t call(int slot, Args... args) {
        // Slots hold generic pointers, so the routine is cast back to its own type before the
        // call. The user words are added after the arguments, as each routine expects them last.
        // The slot must have been filled by KpSetSoRtn before.
        return reinterpret_cast<Proc>(slots[static_cast<std::size_t>(slot)])(args..., user1, user2);
    }
    std::uint32_t sendBreak(std::uint32_t kind) { return call<SoBreakProc>(SO_BREAK, kind, 0u); }
};

// The entry points are plain function pointers, so their lambdas cannot capture anything, and
// KpAllocProc does not even receive a state. They find the current fake through this pointer,
// which is kept separately for each thread.
thread_local FakeFilter* tFake = nullptr;

// A wrong pointer fails the test but the current fake is still returned, so the run goes on
// without touching memory behind the wrong address.
FakeFilter& FromState(FilterState* state) {
    EXPECT_EQ(reinterpret_cast<FakeFilter*>(state), tFake);
    return *tFake;
}
FakeFilter& FromInput(InputBuffer* input) {
    EXPECT_EQ(input, tFake->input());
    return *tFake;
}

// Each entry first notes its name in the fake that tFake points to and then does the least the
// driver needs. Nothing is bound to a particular fake here, so one set of entries serves several
// of them.
host::Entries FakeEntries() {
    host::Entries e;
    e.allocProc = []() -> FilterState* {
        tFake->calls.push_back("KpAllocProc");
        return tFake->failAlloc ? nullptr : tFake->state();
    };
    e.freeProc = [](FilterState* state) { FromState(state).calls.push_back("KpFreeProc"); };
    e.localUp = [](HostFile* file, InputBuffer** out, FilterState* state) {
        FakeFilter& f = FromState(state);
        f.calls.push_back("KpLocalUp");
        f.file = file;
        *out = f.failLocalUp ? nullptr : f.input();
    };
    e.localDown = [](InputBuffer* input, HostFile** out) {
        FakeFilter& f = FromInput(input);
        f.calls.push_back("KpLocalDown");
        *out = f.handBack != nullptr ? f.handBack : f.file;
    };
    e.setSoRtn = [](std::uint32_t slot, KpProc routine, FilterState* state) {
        FakeFilter& f = FromState(state);
        f.calls.push_back("KpSetSoRtn " + std::to_string(slot));
        // at() throws for a slot number beyond the array instead of writing past its end.
        f.slots.at(slot) = routine;
    };
    e.setUser = [](std::uint32_t word1, std::uint32_t word2, FilterState* state) {
        FakeFilter& f = FromState(state);
        f.calls.push_back("KpSetUser");
        f.user1 = word1;
        f.user2 = word2;
    };
    e.streamOpen = [](std::uint32_t, std::uint32_t, std::uint32_t, void* info, FilterState* state) -> std::uint32_t {
        FromState(state).calls.push_back("KpStreamOpen");
        FileInfo filled{120, 1, "TotalWord"};
        std::memcpy(info, &filled, sizeof filled);
        return 0;
    };
    e.streamSection = [](std::uint32_t, FilterState* state) -> std::uint32_t {
        FakeFilter& f = FromState(state);
        f.calls.push_back("KpStreamSection");
        // The section type goes out through the installed slot, so opening works only if the
        // routines and user words were set before KpStreamSection is called.
        return f.call<SoSectionTypeProc>(SO_SECTION_TYPE, 0u);
    };
    e.streamRead = [](InputBuffer* input, FilterState* state) -> std::uint32_t {
        FakeFilter& f = FromState(state);
        FromInput(input);
        f.calls.push_back("KpStreamRead");
        // When the script has run out, the test fails and the end of the input is reported, so a
        // driver that reads once too often still comes to a stop.
        if (f.nextRead >= f.reads.size()) {
            ADD_FAILURE() << "read past the end of the document";
            return 0xFFFF;
        }
        // The index moves on before the scripted read runs, so each entry is used once.
        return f.reads[f.nextRead++](f);
    };
    e.streamTell = [](InputBuffer* input, FilterState* state) -> std::uint32_t {
        FromInput(input);
        FromState(state).calls.push_back("KpStreamTell");
        return 0;
    };
    e.streamSeek = [](InputBuffer* input, FilterState* state) -> std::uint32_t {
        FromInput(input);
        FromState(state).calls.push_back("KpStreamSeek");
        return 0;
    };
    e.getData = [](void* area, FilterState* state) {
        FakeFilter& f = FromState(state);
        f.calls.push_back("KpGetData");
        std::memcpy(area, f.prefix.data(), f.prefix.size());
    };
    e.setData = [](const void* area, FilterState* state) {
        FakeFilter& f = FromState(state);
        f.calls.push_back("KpSetData");
        std::memcpy(f.prefix.data(), area, f.prefix.size());
    };
    return e;
}

class WithFakeFilter : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the calls, slots and script start empty.
    // The entries can be made before this runs, because they look at tFake only when called.
    void SetUp() override { tFake = &fake; }
    void TearDown() override { tFake = nullptr; }

    FakeFilter fake;
    host::Entries kp = FakeEntries();
};

// ---------------------------------------------------------------------------
// Dispatch

TEST_F(WithFakeFilter, InstallsTheFourteenRoutinesAndTheUserWords) {
    TraceRenderer trace;
    host::Dispatch dispatch(trace);
    dispatch.install(kp, fake.state());

    Lines expectedCalls;
    for (int slot : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 26, 44, 46}) {
        expectedCalls.push_back("KpSetSoRtn " + std::to_string(slot));
    }
    expectedCalls.push_back("KpSetUser");
    EXPECT_EQ(fake.calls, expectedCalls);
    // The unused slots are checked as well: gaps such as 5 and 12 must stay null, so the dispatch
    // may not install more than it claims.
    for (std::size_t slot = 0; slot < fake.slots.size(); ++slot) {
        const bool used = slot == 1 || slot == 2 || slot == 3 || slot == 4 || (slot >= 6 && slot <= 11) ||
                          slot == 13 || slot == 26 || slot == 44 || slot == 46;
        EXPECT_EQ(fake.slots[slot] != nullptr, used) << "slot " << slot;
    }
    // The address of the dispatch travels in the two 32-bit user words, the low half first. An
    // address of 0x7F1234567890 would give 0x34567890 and 0x7F12, and FromUserWords joins them
    // again. The dispatch must therefore stay at the same address for as long as it is installed.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&dispatch);
    EXPECT_EQ(fake.user1, static_cast<std::uint32_t>(address));
    EXPECT_EQ(fake.user2, static_cast<std::uint32_t>(address >> 32));
    EXPECT_EQ(&host::Dispatch::FromUserWords(fake.user1, fake.user2), &dispatch);
    EXPECT_EQ(host::Dispatch::Routines().size(), 14u);
    for (const host::RoutineBinding& binding : host::Dispatch::Routines()) {
        EXPECT_EQ(fake.slots[binding.slot], binding.routine) << binding.name;
    }
}

struct RoutineCase {
    const char* label;
    std::function<std::uint32_t(FakeFilter&)> call;
    const char* line;
};

void PrintTo(const RoutineCase& c, std::ostream* os) {
    *os << c.label;
}

class DispatchTest : public WithFakeFilter, public ::testing::WithParamInterface<RoutineCase> {};

TEST_P(DispatchTest, ForwardsOneCallWithItsArguments) {
    TraceRenderer trace;
    host::Dispatch dispatch(trace);
    dispatch.install(kp, fake.state());
    // A result of 0 is right for SoBreak too, because a new TraceRenderer lets reading go on.
    EXPECT_EQ(GetParam().call(fake), 0u);
    EXPECT_EQ(trace.lines(), (Lines{GetParam().line}));
}

// The tab case passes the address of this record from a lambda that runs later, so it has to live
// as long as the program.
const TabRecord kDecimalTab{4, ',', 0, 0, -1440};

// Some arguments carry extra high bits to show which ones are cut to 16 bits. The character
// 0x10041 becomes 65, 0xFFFFFF80 becomes 65408, the alignment 0xABC0003 becomes 3 and the font
// size 0x7000C becomes 12. SoEmitSpecial keeps all 32 bits, so 0x10006 arrives as 65542.
INSTANTIATE_TEST_SUITE_P(
    Slots, DispatchTest,
    ::testing::Values(
        RoutineCase{"EmitChar", [](FakeFilter& f) { return f.call<SoEmitCharProc>(SO_EMIT_CHAR, 0x10041u); },
                    "SoEmitChar 65"},
        RoutineCase{"EmitCharTyped",
                    [](FakeFilter& f) { return f.call<SoEmitCharTypedProc>(SO_EMIT_CHAR_TYPED, 0xFFFFFF80u, 6u); },
                    "SoEmitCharTyped 65408 6"},
        RoutineCase{"EmitSpecial",
                    [](FakeFilter& f) { return f.call<SoEmitSpecialProc>(SO_EMIT_SPECIAL, 0x10006u, 0x20001u); },
                    "SoEmitSpecial 65542 131073"},
        RoutineCase{"CharAttr", [](FakeFilter& f) { return f.call<SoCharAttrProc>(SO_CHAR_ATTR, 12u, 1u); },
                    "SoCharAttr 12 1"},
        RoutineCase{"ParaAlign", [](FakeFilter& f) { return f.call<SoParaAlignProc>(SO_PARA_ALIGN, 0xABC0003u); },
                    "SoParaAlign 3"},
        RoutineCase{"ParaIndents",
                    [](FakeFilter& f) { return f.call<SoParaIndentsProc>(SO_PARA_INDENTS, -720, 2160, 0); },
                    "SoParaIndents -720 2160 0"},
        RoutineCase{"TabsBegin", [](FakeFilter& f) { return f.call<SoTabsBeginProc>(SO_TABS_BEGIN); },
                    "SoTabsBegin"},
        RoutineCase{"TabStop", [](FakeFilter& f) { return f.call<SoTabStopProc>(SO_TAB_STOP, &kDecimalTab); },
                    "SoTabStop 4 44 -1440"},
        RoutineCase{"TabsEnd", [](FakeFilter& f) { return f.call<SoTabsEndProc>(SO_TABS_END); }, "SoTabsEnd"},
        RoutineCase{"ParaMargins",
                    [](FakeFilter& f) { return f.call<SoParaMarginsProc>(SO_PARA_MARGINS, 0u, 12240u); },
                    "SoParaMargins 0 12240"},
        RoutineCase{"Break", [](FakeFilter& f) { return f.call<SoBreakProc>(SO_BREAK, 1u, 0u); }, "SoBreak 1 0"},
        RoutineCase{"SectionType", [](FakeFilter& f) { return f.call<SoSectionTypeProc>(SO_SECTION_TYPE, 0u); },
                    "SoSectionType 0"},
        RoutineCase{"FontSize", [](FakeFilter& f) { return f.call<SoFontSizeProc>(SO_FONT_SIZE, 0x7000Cu); },
                    "SoFontSize 12"},
        RoutineCase{"ParaSpacing",
                    [](FakeFilter& f) { return f.call<SoParaSpacingProc>(SO_PARA_SPACING, 3u, 480u, 0u, 0u); },
                    "SoParaSpacing 3 480 0 0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WithFakeFilter, BreaksAreAnsweredByTheChunkPolicy) {
    struct Case {
        host::ChunkPolicy chunks;
        std::vector<std::uint32_t> answers;  // to kind 1, 1, 2
    };
    // The listener gives the same three answers each time, and only the policy decides what the
    // filter receives. ListenerAnswers passes them on uncut, 0x10001 included; PerParagraph
    // answers 1 to kind 1 and 0 to kind 2; WholeDocument answers 0 to both.
    for (const Case& c : {Case{host::ChunkPolicy::ListenerAnswers, {1, 0, 0x10001}},
                          Case{host::ChunkPolicy::PerParagraph, {1, 1, 0}},
                          Case{host::ChunkPolicy::WholeDocument, {0, 0, 0}}}) {
        TraceRenderer trace;
        trace.answerBreaks(std::vector<std::uint32_t>{1, 0, 0x10001});
        host::Dispatch dispatch(trace, c.chunks);
        // Each round installs its own dispatch, which replaces the user words that led to the one
        // destroyed at the end of the round before.
        dispatch.install(kp, fake.state());
        EXPECT_EQ(fake.sendBreak(1), c.answers[0]);
        // A paragraph break must not count as the end, even when the answer tells the filter to
        // stop there.
        EXPECT_FALSE(dispatch.ended());
        EXPECT_EQ(fake.sendBreak(1), c.answers[1]);
        EXPECT_EQ(fake.sendBreak(2), c.answers[2]);
        EXPECT_TRUE(dispatch.ended()) << "only the end of document break is noted";
        EXPECT_EQ(trace.lines(), (Lines{"SoBreak 1 0", "SoBreak 1 0", "SoBreak 2 0"}))
            << "the listener hears every break";
    }
}

TEST_F(WithFakeFilter, CountsWhatTheFilterShows) {
    // A paragraph of text and a tab, an empty line, a line of command text
    // only, a page break, and text at the end without a paragraph break:
    // every SoEmitChar is a character, tabs and command text are not.
    TraceRenderer trace;
    host::Dispatch dispatch(trace);
    dispatch.install(kp, fake.state());
    auto text = [&](std::string_view bytes) {
        for (char c : bytes) fake.call<SoEmitCharProc>(SO_EMIT_CHAR, static_cast<std::uint32_t>(c));
    };
    text("Caf\x82");
    fake.call<SoEmitSpecialProc>(SO_EMIT_SPECIAL, 1u, 1u);
    text("au lait");
    fake.sendBreak(1);
    fake.sendBreak(1);
    fake.call<SoEmitCharTypedProc>(SO_EMIT_CHAR_TYPED, static_cast<std::uint32_t>('.'), 6u);
    fake.sendBreak(1);
    fake.call<SoEmitSpecialProc>(SO_EMIT_SPECIAL, 4u, 1u);
    fake.call<SoEmitSpecialProc>(SO_EMIT_SPECIAL, 1u, 1u);
    fake.sendBreak(1);
    text("End");
    fake.sendBreak(2);
    const host::DocumentCounter& counter = dispatch.counter();
    EXPECT_EQ(counter.characters, 14u);
    EXPECT_EQ(counter.pageBreaks, 1u);
}

TEST_F(WithFakeFilter, EachDispatchReachesItsOwnListener) {
    // The routines are shared; only the user words tell the listeners apart.
    TraceRenderer first;
    TraceRenderer second;
    host::Dispatch firstDispatch(first);
    host::Dispatch secondDispatch(second);
    firstDispatch.install(kp, fake.state());
    FakeFilter other;
    // The fake entries accept only the state of the current fake, so the pointer is switched while
    // the second dispatch is installed and then put back.
    tFake = &other;
    secondDispatch.install(kp, other.state());
    tFake = &fake;
    EXPECT_EQ(fake.slots, other.slots);

    fake.call<SoEmitCharProc>(SO_EMIT_CHAR, 65u);
    other.call<SoEmitCharProc>(SO_EMIT_CHAR, 66u);
    fake.call<SoFontSizeProc>(SO_FONT_SIZE, 10u);
    EXPECT_EQ(first.lines(), (Lines{"SoEmitChar 65", "SoFontSize 10"}));
    EXPECT_EQ(second.lines(), (Lines{"SoEmitChar 66"}));
}

// ---------------------------------------------------------------------------
// The document driver

std::function<std::uint32_t(FakeFilter&)> ReadSending(std::vector<std::uint32_t> breaks, std::uint32_t result) {
    // The function runs long after ReadSending has returned, so it holds its own copies. For each
    // break it first sends an 'x', seen in the traces as 120. It ignores the answers to the
    // breaks: where a chunk ends is decided by the script alone.
    return [breaks, result](FakeFilter& f) {
        for (std::uint32_t kind : breaks) {
            f.call<SoEmitCharProc>(SO_EMIT_CHAR, 'x');
            f.sendBreak(kind);
        }
        return result;
    };
}

TEST_F(WithFakeFilter, OpensInTheCallingOrder) {
    MemoryHostFile file("");
    TraceRenderer trace;
    std::string error;
    auto document = host::Document::open(kp, file.get(), trace, &error);
    ASSERT_NE(document, nullptr) << error;

    // The state has to exist before the input buffer can be made for it, and the routines must be
    // in place before the stream is opened.
    Lines expected = {"KpAllocProc", "KpLocalUp"};
    for (int slot : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 26, 44, 46}) {
        expected.push_back("KpSetSoRtn " + std::to_string(slot));
    }
    expected.insert(expected.end(), {"KpSetUser", "KpStreamOpen", "KpStreamSection"});
    EXPECT_EQ(fake.calls, expected);
    // The filter gets the caller's own record, not a copy, so the record has to stay alive until
    // the document is closed.
    EXPECT_EQ(fake.file, file.get());
    EXPECT_EQ(trace.lines(), (Lines{"SoSectionType 0"}));
    EXPECT_STREQ(document->fileInfo().formatName, "TotalWord");
    EXPECT_EQ(document->state(), fake.state());
    EXPECT_EQ(document->input(), fake.input());

    // Clearing the list leaves only the calls made by close: the input buffer is given back first,
    // then the state record.
    fake.calls.clear();
    EXPECT_TRUE(document->close());
    EXPECT_TRUE(document->closed());
    EXPECT_EQ(fake.calls, (Lines{"KpLocalDown", "KpFreeProc"}));
    document.reset();
    EXPECT_EQ(fake.calls.size(), 2u) << "a closed document is not closed again";
}

TEST_F(WithFakeFilter, ReadsUntilTheEndOfDocumentBreak) {
    // Two chunks stopped at paragraph breaks, then an end marker: SoBreak
    // kind 2 and result 0. No fourth read may follow.
    fake.reads = {ReadSending({1}, 0), ReadSending({1, 1}, 0), ReadSending({1, 2}, 0)};
    MemoryHostFile file("");
    TraceRenderer trace;
    trace.answerBreaks(std::vector<std::uint32_t>{1, 0, 1});
    trace.recordChunkEnds(true);
    auto document = host::Document::open(kp, file.get(), trace);
    ASSERT_NE(document, nullptr);
    // Opening already sent the section type; dropping that line leaves only what the reads
    // produce.
    trace.clear();

    // The return value is the number of chunks read by this call. The third one both sends the
    // kind 2 break and returns 0, so the driver has to learn of the end from the break and not
    // from the result.
    EXPECT_EQ(document->readToEnd(), 3u);
    EXPECT_TRUE(document->ended());
    EXPECT_EQ(document->end(), host::ReadEnd::EndMarker);
    EXPECT_TRUE(document->facts().endMarkerSeen);
    EXPECT_EQ(trace.lines(), (Lines{"SoEmitChar 120", "SoBreak 1 0", "-- chunk end 0", "SoEmitChar 120",
                                    "SoBreak 1 0", "SoEmitChar 120", "SoBreak 1 0", "-- chunk end 0",
                                    "SoEmitChar 120", "SoBreak 1 0", "SoEmitChar 120", "SoBreak 2 0",
                                    "-- chunk end 0"}));
    EXPECT_EQ(document->readToEnd(), 0u) << "an ended document reads nothing more";
}

TEST_F(WithFakeFilter, EndOfInputResultEndsTheDocument) {
    // Only the low 16 bits of the result count.
    fake.reads = {ReadSending({1}, 0x30000), ReadSending({}, 0x1FFFF)};
    MemoryHostFile file("");
    TraceRenderer trace;
    trace.recordChunkEnds(true);
    auto document = host::Document::open(kp, file.get(), trace);
    ASSERT_NE(document, nullptr);

    // 0x30000 has zero in its low 16 bits, so it is an ordinary chunk end; 0x1FFFF has 0xFFFF
    // there, so it ends the document. No kind 2 break was sent, and the end marker is therefore
    // reported as not seen.
    EXPECT_EQ(document->readChunk(), 0u);
    EXPECT_FALSE(document->ended());
    EXPECT_EQ(document->readChunk(), 0xFFFFu);
    EXPECT_TRUE(document->ended());
    EXPECT_EQ(document->end(), host::ReadEnd::EndOfInput);
    EXPECT_FALSE(document->facts().endMarkerSeen);
    EXPECT_EQ(trace.lines().back(), "-- chunk end 65535");
}

TEST_F(WithFakeFilter, ReadingStopsAtAFailedOutputARunAwayFilterOrAFailedRead) {
    {
        // The output has failed after the first chunk: no second read.
        fake.reads = {ReadSending({1}, 0), ReadSending({2}, 0)};
        MemoryHostFile file("");
        TraceRenderer trace;
        auto document = host::Document::open(kp, file.get(), trace, nullptr, host::ChunkPolicy::PerParagraph);
        ASSERT_NE(document, nullptr);
        std::ostringstream broken;
        // A stream with badbit set behaves like an output that can no longer be written. The state
        // is looked at after a chunk, so one read takes place, and the scripted end in the second
        // read is not reached.
        broken.setstate(std::ios::badbit);
        EXPECT_EQ(document->readToEnd(&broken), 1u);
        EXPECT_EQ(document->end(), host::ReadEnd::OutputFailure);
        EXPECT_TRUE(document->ended());
    }
    {
        // A filter that never ends a document of 3 bytes: 2 * 3 + 16 reads.
        fake.reads.assign(22, ReadSending({1}, 0));
        // The block before moved the index on, so the new script has to start again at the
        // beginning.
        fake.nextRead = 0;
        MemoryHostFile file("abc");
        TraceRenderer trace;
        auto document = host::Document::open(kp, file, trace, nullptr, host::ChunkPolicy::PerParagraph);
        ASSERT_NE(document, nullptr);
        // The limit for 3 bytes is 22, and the script holds exactly 22 reads, so a 23rd would also
        // be reported by the fake as a failure.
        EXPECT_EQ(document->readToEnd(), 22u);
        EXPECT_EQ(document->end(), host::ReadEnd::RunAway);
    }
    {
        // The filter's read of the file failed: it ends the document as at
        // the end of the input, and the file's monitor tells the difference.
        fake.reads = {[](FakeFilter& f) -> std::uint32_t {
            std::uint8_t byte = 0;
            std::uint32_t count = 0;
            EXPECT_NE(f.file->read(f.file, &byte, 1, &count), 0u);
            return 0xFFFF;
        }};
        fake.nextRead = 0;
        MemoryHostFile file("abc");
        // The filter's result is the same 0xFFFF as at a normal end, so only the failed read noted
        // by the file can turn the outcome into ReadFailure.
        file.faults().failReads = 1;
        TraceRenderer trace;
        auto document = host::Document::open(kp, file, trace);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->readToEnd(), 1u);
        EXPECT_EQ(document->end(), host::ReadEnd::ReadFailure);
        EXPECT_FALSE(document->facts().endMarkerSeen);
        // These are the 3 bytes of the file itself; not one of them was delivered.
        EXPECT_EQ(document->facts().bytes, 3u);
    }
}

TEST_F(WithFakeFilter, SaveAndRestoreCarryThePrefix) {
    fake.reads = {ReadSending({1}, 0), ReadSending({2}, 0xFFFF), ReadSending({1}, 0)};
    MemoryHostFile file("");
    TraceRenderer trace;
    trace.answerBreaks(1u);
    auto document = host::Document::open(kp, file.get(), trace);
    ASSERT_NE(document, nullptr);
    document->readChunk();

    for (std::size_t i = 0; i < fake.prefix.size(); ++i) {
        // Bytes counting up from 1 make a lost or shifted byte show in the comparison, which zeros
        // would hide.
        fake.prefix[i] = static_cast<std::uint8_t>(i + 1);
    }
    fake.calls.clear();
    const host::SavedPosition saved = document->save();
    // Saving asks for the position before it copies the prefix, and restoring stores the prefix
    // before it seeks. The two orders mirror each other and have to be kept that way.
    EXPECT_EQ(fake.calls, (Lines{"KpStreamTell", "KpGetData"}));
    EXPECT_EQ(saved, fake.prefix);

    document->readChunk();
    EXPECT_TRUE(document->ended());
    // Wiping the prefix first means that it can match the saved one again only if restore really
    // wrote it back.
    fake.prefix.fill(0);
    fake.calls.clear();
    document->restore(saved);
    EXPECT_EQ(fake.calls, (Lines{"KpSetData", "KpStreamSeek"}));
    EXPECT_EQ(fake.prefix, saved);
    EXPECT_FALSE(document->ended()) << "after a restore the document reads on";
    // The third scripted read sends only a paragraph break, so the end reached before the restore
    // must not come back.
    document->readChunk();
    EXPECT_FALSE(document->ended());
}

TEST_F(WithFakeFilter, ListenerCanBeChangedBetweenChunks) {
    fake.reads = {ReadSending({1}, 0), ReadSending({2}, 0)};
    MemoryHostFile file("");
    TraceRenderer first;
    first.answerBreaks(1u);
    TraceRenderer second;
    auto document = host::Document::open(kp, file.get(), first);
    ASSERT_NE(document, nullptr);
    document->readChunk();
    document->setListener(second);
    EXPECT_EQ(&document->listener(), &second);
    document->readChunk();
    // The section type was sent while the document was being opened, so only the first listener
    // has it. After the change nothing more reaches that listener.
    EXPECT_EQ(first.lines(), (Lines{"SoSectionType 0", "SoEmitChar 120", "SoBreak 1 0"}));
    EXPECT_EQ(second.lines(), (Lines{"SoEmitChar 120", "SoBreak 2 0"}));
    EXPECT_TRUE(document->ended());
}

// A listener that takes its characters through a sink of its own; the
// generic routine, should it be called instead, leaves a different mark.
class SinkListener final : public TraceRenderer {
public:
    // The count shows whether a character took the general path; with the sink in use it must stay
    // at 0.
    void emitChar(std::uint16_t character) override { TraceRenderer::emitChar(character), ++generic; }
    host::CharacterSink characterSink() override {
        // The member function is a template argument, so it is bound at compile time into a plain
        // routine that can be put in slot 1 directly. Naming the private take is allowed because
        // this is inside the class.
        return host::CharacterSinkFor<SinkListener, &SinkListener::take>(*this);
    }

    std::vector<std::uint8_t> sunk;
    int generic = 0;

private:
    void take(std::uint8_t character) { sunk.push_back(character); }
};

TEST_F(WithFakeFilter, SlotOneTakesTheListenersSinkAndCounts) {
    SinkListener sink;
    host::Dispatch dispatch(sink);
    dispatch.install(kp, fake.state());

    const KpProc sinkRoutine = reinterpret_cast<KpProc>(sink.characterSink().routine);
    EXPECT_EQ(fake.slots[SO_EMIT_CHAR], sinkRoutine);
    EXPECT_EQ(fake.call<SoEmitCharProc>(SO_EMIT_CHAR, 0x10041u), 0u);
    fake.call<SoFontSizeProc>(SO_FONT_SIZE, 10u);
    // The sink receives a single byte, so of 0x10041 only 0x41 is left.
    EXPECT_EQ(sink.sunk, (std::vector<std::uint8_t>{0x41}));
    EXPECT_EQ(sink.generic, 0);
    // Only the character slot is diverted: the font size still arrives as a traced call, and the
    // character leaves no line.
    EXPECT_EQ(sink.lines(), (Lines{"SoFontSize 10"}));
    EXPECT_EQ(dispatch.counter().characters, 1u) << "the sink's characters are counted too";

    // A listener without a sink gets the generic routine back, and it
    // reaches that listener through the same dispatch.
    TraceRenderer plain;
    fake.calls.clear();
    // Changing the listener touches slot 1 and nothing else. The user words still lead to the same
    // dispatch, and the other routines find the new listener through it.
    dispatch.setListener(kp, fake.state(), plain);
    EXPECT_EQ(fake.calls, (Lines{"KpSetSoRtn 1"}));
    EXPECT_EQ(fake.slots[SO_EMIT_CHAR], host::Dispatch::Routines().front().routine);
    fake.call<SoEmitCharProc>(SO_EMIT_CHAR, 0x10042u);
    EXPECT_EQ(plain.lines(), (Lines{"SoEmitChar 66"}));
    EXPECT_EQ(sink.sunk.size(), 1u);
    // The total of 2 is one character from the sink and one from the generic routine, so the
    // counter carries on across a change of listener.
    EXPECT_EQ(dispatch.counter().characters, 2u);
    fake.calls.clear();
    TraceRenderer another;
    dispatch.setListener(kp, fake.state(), another);
    // Both plain listeners use the same generic routine, so the second change makes no call to the
    // filter at all.
    EXPECT_TRUE(fake.calls.empty()) << "slot 1 changes only when its routine does";
}

TEST_F(WithFakeFilter, DocumentEndsWithASinkListenerAndItsSuccessor) {
    // The driver notices the end whichever routine slot 1 holds.
    fake.reads = {ReadSending({1}, 0), ReadSending({1}, 0), ReadSending({2}, 0), ReadSending({1, 2}, 0)};
    MemoryHostFile file("");
    SinkListener direct;
    direct.answerBreaks(1u);
    auto document = host::Document::open(kp, file.get(), direct);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(fake.slots[SO_EMIT_CHAR], reinterpret_cast<KpProc>(direct.characterSink().routine));

    EXPECT_EQ(document->readChunk(), 0u);
    EXPECT_FALSE(document->ended());
    TraceRenderer plain;
    document->setListener(plain);
    EXPECT_EQ(fake.slots[SO_EMIT_CHAR], host::Dispatch::Routines().front().routine);
    document->readChunk();
    EXPECT_FALSE(document->ended());
    document->setListener(direct);
    // Two reads are already done, so one more, the scripted kind 2 break, finishes the document.
    EXPECT_EQ(document->readToEnd(), 1u);
    EXPECT_TRUE(document->ended());

    // The two bytes come from the first and the third chunk. The second chunk went to the plain
    // listener, which traced its character as a line.
    EXPECT_EQ(direct.sunk, (std::vector<std::uint8_t>{'x', 'x'}));
    EXPECT_EQ(direct.generic, 0);
    EXPECT_EQ(direct.lines(), (Lines{"SoSectionType 0", "SoBreak 1 0", "SoBreak 2 0"}));
    EXPECT_EQ(plain.lines(), (Lines{"SoEmitChar 120", "SoBreak 1 0"}));

    // After a restore the end noted before is gone until the filter sends it again.
    document->restore(document->save());
    // Saving and restoring at the same place is enough to clear the end. The fourth scripted read
    // then sends a paragraph break and a new end, which is noted again.
    EXPECT_FALSE(document->ended());
    document->readChunk();
    EXPECT_TRUE(document->ended());
}

TEST_F(WithFakeFilter, CloseNoticesAnotherFileHandedBack) {
    MemoryHostFile file("");
    MemoryHostFile stranger("");
    TraceRenderer trace;
    auto document = host::Document::open(kp, file.get(), trace);
    ASSERT_NE(document, nullptr);
    // The fake now hands back a different record than it was given, and close reports that as
    // false. The result is kept, so a second call answers the same.
    fake.handBack = stranger.get();
    EXPECT_FALSE(document->close());
    EXPECT_FALSE(document->close()) << "the first result stays";
}

TEST_F(WithFakeFilter, DestructionCloses) {
    MemoryHostFile file("");
    TraceRenderer trace;
    auto document = host::Document::open(kp, file.get(), trace);
    ASSERT_NE(document, nullptr);
    // Without an explicit close, the destructor makes the same two calls in the same order.
    fake.calls.clear();
    document.reset();
    EXPECT_EQ(fake.calls, (Lines{"KpLocalDown", "KpFreeProc"}));
}

TEST_F(WithFakeFilter, OpenFailsWithoutAStateRecord) {
    fake.failAlloc = true;
    MemoryHostFile file("");
    TraceRenderer trace;
    std::string error;
    EXPECT_EQ(host::Document::open(kp, file.get(), trace, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Without a state record there is nothing to release, so opening stops after this one call.
    EXPECT_EQ(fake.calls, (Lines{"KpAllocProc"}));
}

TEST_F(WithFakeFilter, OpenFailsWithoutAnInputBufferAndReleasesTheRecord) {
    fake.failLocalUp = true;
    MemoryHostFile file("");
    TraceRenderer trace;
    std::string error;
    EXPECT_EQ(host::Document::open(kp, file.get(), trace, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The state record already exists and has to be freed, but KpLocalDown is left out because
    // there is no input buffer to give back.
    EXPECT_EQ(fake.calls, (Lines{"KpAllocProc", "KpLocalUp", "KpFreeProc"}));
}

// ---------------------------------------------------------------------------
// Typed entries from a routine table

TEST(RoutineTable, EntriesFromAFullTable) {
    // The entries are made-up addresses that are compared but not called. Each differs from the
    // others, 0x1000 + 2 * 16 = 0x1020 for position 2, so an entry taken from the wrong position
    // would be noticed.
    host::RoutineTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Positions 15 and 16 have to be empty in a valid table.
        if (i != 15 && i != 16) {
            table[i] = reinterpret_cast<KpProc>(static_cast<std::uintptr_t>(0x1000 + i * 16));
        }
    }
    host::Entries entries;
    std::string error;
    ASSERT_TRUE(host::EntriesFromTable(table, entries, &error)) << error;
    EXPECT_EQ(reinterpret_cast<KpProc>(entries.streamRead), table[KP_RTN_STREAM_READ]);
    EXPECT_EQ(reinterpret_cast<KpProc>(entries.setSoRtn), table[KP_RTN_SET_SO_RTN]);
    EXPECT_EQ(reinterpret_cast<KpProc>(entries.streamReadRecord), table[KP_RTN_STREAM_READ_RECORD]);
    EXPECT_EQ(reinterpret_cast<KpProc>(entries.doSpecial), table[KP_RTN_DO_SPECIAL]);

    // A missing entry makes the conversion fail, and the message gives both its position and its
    // name.
    table[KP_RTN_STREAM_TELL] = nullptr;
    EXPECT_FALSE(host::EntriesFromTable(table, entries, &error));
    EXPECT_NE(error.find("position 3"), std::string::npos) << error;
    EXPECT_NE(error.find("KpStreamTell"), std::string::npos) << error;

    // Position 3 is filled again first, so the entry at 16 is the only thing left to complain
    // about. Any address will do, as only its presence is tested.
    table[KP_RTN_STREAM_TELL] = table[KP_RTN_STREAM_READ];
    table[16] = table[KP_RTN_STREAM_READ];
    EXPECT_FALSE(host::EntriesFromTable(table, entries, &error));
    EXPECT_NE(error.find("position 16"), std::string::npos) << error;
}

}  // namespace
}  // namespace totalword
