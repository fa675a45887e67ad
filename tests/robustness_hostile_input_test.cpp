// Hostile input for the filter, through the loaded module: empty and
// one-byte files, noise, a 100 MB file, files cut inside every kind of
// sequence, a layout area of 1000 records, and host files that cannot be
// read at all. Each is read to its end under the checking host of
// fuzz/read_harness.h, which also bounds the number of reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame_support.h"
#include "fuzz/read_harness.h"
#include "tests/support/documents.h"
#include "host/host_file.h"

namespace totalword::testing {
namespace {

using documents::Noise;

using documents::LayoutArea;
using documents::RecordsText;
using documents::RecordText;
using robustness::RunFigures;
using robustness::RunScript;
using robustness::Script;

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The scripts every document is read under: straight through; a chunk per
// break; a chunk per break with positions saved and restored, 1-byte host
// reads and a failing host tell; and a second pass with another read size.
std::vector<Script> Scripts() {
    std::vector<Script> scripts(4);
    scripts[1].stopByDefault = true;
    scripts[2].stopByDefault = true;
    scripts[2].maxReadSize = 1;
    scripts[2].steps = {0x01, 0x00, 0x05, 0x03, 0x00, 0x02, 0x00, 0x06, 0x00, 0x02};
    scripts[3].stopByDefault = true;
    scripts[3].secondPass = true;
    scripts[3].steps = {0x01, 0x00, 0x00, 0x02, 0xf0};
    return scripts;
}

void ExpectReadsSoundly(const host::Entries& kp, const std::string& document, const std::string& what) {
    const std::vector<Script> scripts = Scripts();
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        RunFigures figures;
        const std::string violation = RunScript(kp, AsBytes(document), scripts[i], &figures);
        EXPECT_EQ(violation, "") << what << ", script " << i;
        EXPECT_GE(figures.reads, 1u) << what << ", script " << i;
    }
}

class HostileInput : public ModuleTest {};

TEST_F(HostileInput, EmptyFile) {
    ExpectReadsSoundly(kp(), "", "the empty file");
}

TEST_F(HostileInput, EveryOneByteFile) {
    for (int byte = 0; byte < 256; ++byte) {
        ExpectReadsSoundly(kp(), std::string(1, static_cast<char>(byte)), "the byte " + std::to_string(byte));
    }
}

TEST_F(HostileInput, BinaryNoise) {
    for (std::uint32_t seed : {1u, 2u, 3u, 0xdeadbeefu}) {
        ExpectReadsSoundly(kp(), Noise(20000, seed), "noise " + std::to_string(seed));
    }
    // Noise that mostly holds the bytes the reader cares about.
    std::string dense = Noise(20000, 7);
    const char alphabet[] = {'.', '.', 'L', 'Y', 'T', ' ', '+', '\x08', '\x14', '\n', '\r', ';', '#', '0', '5'};
    for (char& c : dense) c = alphabet[static_cast<unsigned char>(c) % sizeof alphabet];
    ExpectReadsSoundly(kp(), dense, "dense noise");
}

// 100 MB of ordinary paragraphs with a layout area at the end, read
// straight through: the layout area search passes over all of it, and a
// second layout is applied on the way.
TEST_F(HostileInput, HundredMegabyteFile) {
    const std::string paragraph = "Some text of a long document, \x12with\x12 a tab\tand an end.\x14\r\n";
    std::string document;
    constexpr std::size_t kSize = 100u * 1024 * 1024;
    document.reserve(kSize + 4096);
    while (document.size() < kSize / 2) document += paragraph;
    document += "..LAYOUT002\r\n";
    while (document.size() < kSize) document += paragraph;
    document += LayoutArea(RecordsText({{1, "#05;+14;", "LD6;"}, {2, "\\0A;/40;", "FJt;"}}));
    Script straight;
    RunFigures figures;
    EXPECT_EQ(RunScript(kp(), AsBytes(document), straight, &figures), "");
    EXPECT_EQ(figures.reads, 1u);
    EXPECT_GT(figures.calls, kSize / 2);
}

// A file cut at every position inside each kind of sequence: the reader
// finishes with what it has read.
struct Sequence {
    const char* kind;
    std::string lead;   // what comes before the sequence
    std::string bytes;  // the sequence, cut after each of its bytes
    std::string tail;   // the rest of the uncut document
};

std::vector<Sequence> Sequences() {
    const std::string area = LayoutArea(RecordsText({{1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;TS12;"},
                                                     {2, "#00;\\05;<20;", "BL12;FDt;"}}));
    return {
        {"bracketed font size", "Text ", "\x08\x05\x02\x0c\x05\x08", " more\x14\r\n" + area},
        {"bracketed hanging indent", "\t", "\x08\x04\x03\x08", "hang\x14\r\n" + area},
        {"bracketed other", "a", "\x08\x07xyz\x08", "b\x14\r\n" + area},
        {"paragraph end", "Para", "\x14\r\n", "next\x14\r\n" + area},
        {"line end and blanks", "line", "\n    ", "next\x14\r\n" + area},
        {"layout switch line", "one\x14\r\n", "..LAYOUT002 trailing\r\n", "two\x14\r\n" + area},
        {"format switch line", "one\x14\r\n", "..TWFMT 002\r\n", "two\x14\r\n" + area},
        {"end marker line", "one\x14\r\n", "..LYT ++\r\n", "+++LIFETREE\r\n" + RecordText({1, "#05;", "LD6;"})},
        {"dot line PAGE", "a\x14\r\n", "..PAGE\r\n", "b\x14\r\n" + area},
        {"dot line HEAD", "a\x14\r\n", "..HEAD12OR\r\n", "b\x14\r\n" + area},
        {"dot line three dots", "a\x14\r\n", "...ABCDEFGH", "b\x14\r\n" + area},
        {"layout area marker", "a\x14\r\n..LYT ++\r\n", "+++LIFETREE\r\n", RecordText({1, "#05;", "LD6;"})},
        {"layout record", "a\x14\r\n..LYT ++\r\n+++LIFETREE\r\n", RecordText({1, "#05;\\0A;/46;+14;,1E;", "FJt;FDf;LD6.5;BL12;RP1.25;TS12;"}), "\x1a"},
    };
}

TEST_F(HostileInput, FileEndsInsideEveryKindOfSequence) {
    for (const Sequence& sequence : Sequences()) {
        for (std::size_t cut = 0; cut <= sequence.bytes.size(); ++cut) {
            ExpectReadsSoundly(kp(), sequence.lead + sequence.bytes.substr(0, cut),
                               std::string(sequence.kind) + " cut after " + std::to_string(cut) + " bytes");
        }
        ExpectReadsSoundly(kp(), sequence.lead + sequence.bytes + sequence.tail, std::string(sequence.kind) + " whole");
    }
}

// A layout area of 1000 records, numbered 0 to 999, and a body that
// switches between layouts of every window, read with saves and restores
// that cross windows.
TEST_F(HostileInput, LayoutAreaWithAThousandRecords) {
    std::string records;
    for (int n = 0; n < 1000; ++n) {
        char codes[32];
        std::snprintf(codes, sizeof codes, "#%02X;\\%02X;+%02X;", n % 16, n % 32, n % 200);
        records += RecordText({n, codes, "LD" + std::to_string(1 + n % 8) + ";TS" + std::to_string(8 + n % 20) + ";"});
    }
    std::string body;
    for (int n : {5, 250, 1, 450, 650, 199, 200, 201, 850, 996, 997, 999, 0, 401, 3}) {
        char line[32];
        std::snprintf(line, sizeof line, "..LAYOUT%03d\r\n", n);
        body += line + std::string("text in ") + std::to_string(n) + "\x14\r\n";
    }
    ExpectReadsSoundly(kp(), body + LayoutArea(records), "1000 layout records");
    // Save at every chunk and restore each saved position once.
    Script everywhere;
    everywhere.stopByDefault = true;
    for (int i = 0; i < 16; ++i) everywhere.steps.push_back(static_cast<std::uint8_t>(0x01 | ((i % 4) << 2)));
    for (int i = 0; i < 4; ++i) everywhere.steps.push_back(static_cast<std::uint8_t>(0x02 | (i << 2)));
    RunFigures figures;
    EXPECT_EQ(RunScript(kp(), AsBytes(body + LayoutArea(records)), everywhere, &figures), "");
    EXPECT_EQ(figures.restoresCompared, 4u);
}

// Host files that deliver nothing: every read fails, so the filter meets
// the end of the input at once and ends the document.
void ExpectUnreadableEnds(const host::Entries& kp, int fd, const std::string& what) {
    ASSERT_GE(fd, 0) << what;
    host::FdHostFile file(fd);
    Script script;
    RunFigures figures;
    EXPECT_EQ(robustness::RunScriptOnFile(kp, file.get(), file.monitor(), 0, script, &figures), "") << what;
    EXPECT_EQ(figures.reads, 1u) << what;
    EXPECT_EQ(file.stats().bytesDelivered, 0u) << what;
    EXPECT_GE(file.stats().reads, 1u) << what;
    ::close(fd);
}

TEST_F(HostileInput, DirectoryAsTheFile) {
    ExpectUnreadableEnds(kp(), ::open(TOTALWORD_SOURCE_DIR, O_RDONLY | O_CLOEXEC), "a directory");
}

TEST_F(HostileInput, FileOpenForWritingOnly) {
    const std::string path = ::testing::TempDir() + "robustness_write_only";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ExpectUnreadableEnds(kp(), fd, "a descriptor that refuses reads");
    std::filesystem::remove(path);
}

TEST_F(HostileInput, FileWhoseReadsFail) {
    // Reading at offset 0 of the process's own memory fails for every user,
    // root included.
    ExpectUnreadableEnds(kp(), ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC), "/proc/self/mem");
}

TEST_F(HostileInput, MissingPathNeverReachesTheFilter) {
    std::string error;
    const std::string path = ::testing::TempDir() + "robustness_no_such_file";
    std::filesystem::remove(path);
    EXPECT_EQ(host::FdHostFile::open(path, &error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace totalword::testing
