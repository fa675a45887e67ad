// Writes a batch of small generated documents for bench/batch:
//   totalword_make_batch COUNT FOLDER [SEED]
// COUNT documents of 1 to 8 KB, named NNNNNN.tw, spread over 20 folders
// (FOLDER/f00 to FOLDER/f19). Their paragraphs and layout area come from
// one document of the benchmark generator; each document arranges them as
// one of several kinds: a report as the generator writes it, a plain
// letter, a tabbed table, a layout switch before every paragraph, page
// breaks with header and footer lines, text dense in code-page bytes. One
// document in six has no layout area. The same COUNT and SEED always give
// the same files.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/documents.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kParagraphEnd = "\x14\r\n";
constexpr std::string_view kAreaMarker = "..LYT +++LIFETREE";
constexpr char kTab = '\t';
constexpr char kBold = 0x12;
constexpr std::size_t kFolders = 20;
constexpr std::size_t kSmallest = 1024;
constexpr std::size_t kLargest = 8 * 1024;
// Enough generated paragraphs that documents seldom share their text.
constexpr std::size_t kPoolBytes = 4 * 1024 * 1024;

// mt19937_64's raw output is fixed by the standard, so the draws (taken
// with % rather than a distribution) are the same with every library.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}
    std::size_t between(std::size_t low, std::size_t high) {
        return low + static_cast<std::size_t>(engine_() % (high - low + 1));
    }
    bool chance(unsigned inSix) { return engine_() % 6 < inSix; }

private:
    std::mt19937_64 engine_;
};

// The generator's document cut into its parts: paragraphs (each with the
// switch, page and empty lines in front of it and its end bytes) and the
// end marker line with the layout area behind it.
struct Pool {
    std::vector<std::string> paragraphs;
    std::vector<std::string> words;  // plain words, for letters and tables
    std::string area;
};

Pool MakePool(std::uint64_t seed) {
    const std::string document = totalword::documents::GenerateDocument(kPoolBytes, seed);
    Pool pool;
    const std::size_t areaAt = document.rfind(kAreaMarker);
    const std::size_t bodyEnd = areaAt == std::string::npos ? document.size() : areaAt;
    pool.area = document.substr(bodyEnd);
    for (std::size_t at = 0; at < bodyEnd;) {
        std::size_t end = document.find(kParagraphEnd, at);
        end = end == std::string::npos || end >= bodyEnd ? bodyEnd : end + kParagraphEnd.size();
        pool.paragraphs.push_back(document.substr(at, end - at));
        at = end;
    }
    std::string word;
    for (std::size_t at = 0; at < bodyEnd; ++at) {
        const auto byte = static_cast<unsigned char>(document[at]);
        if (byte > ' ' && byte < 0x7f && byte != '.') {
            word += static_cast<char>(byte);
        } else if (!word.empty()) {
            if (word.size() > 1) pool.words.push_back(word);
            word.clear();
        }
    }
    return pool;
}

// Only printable ASCII and soft line ends: attribute switches, tabs,
// bracketed sequences, code-page letters and dot lines are left out.
std::string Plain(std::string_view paragraph) {
    std::string out;
    bool lineStart = true;
    bool dotLine = false;
    for (std::size_t at = 0; at + kParagraphEnd.size() <= paragraph.size(); ++at) {
        if (paragraph.substr(at, kParagraphEnd.size()) == kParagraphEnd) break;
        const char c = paragraph[at];
        if (lineStart && paragraph.substr(at, 2) == "..") dotLine = true;
        lineStart = c == '\n';
        if (dotLine) {
            dotLine = !lineStart;
            continue;
        }
        if (c == '\n' || (c >= ' ' && c < 0x7f)) out += c;
    }
    while (!out.empty() && (out.front() == '\n' || out.front() == ' ')) out.erase(0, 1);
    out += kParagraphEnd;
    return out;
}

class BatchWriter {
public:
    BatchWriter(const Pool& pool, std::uint64_t seed) : pool_(pool), draw_(seed) {}

    std::string document() {
        out_.clear();
        target_ = draw_.between(kSmallest, kLargest);
        const bool withArea = !draw_.chance(1);
        least_ = kSmallest;
        if (withArea) target_ -= pool_.area.size(), least_ -= pool_.area.size();
        switch (draw_.between(0, 5)) {
            case 0: report(); break;
            case 1: letter(); break;
            case 2: table(); break;
            case 3: layouts(); break;
            case 4: pages(); break;
            default: codePage(); break;
        }
        if (withArea) out_ += pool_.area;
        return out_;
    }

private:
    bool room(std::size_t more = 0) const { return out_.size() + more < target_; }
    const std::string& paragraph() { return pool_.paragraphs[draw_.between(0, pool_.paragraphs.size() - 1)]; }
    const std::string& word() { return pool_.words[draw_.between(0, pool_.words.size() - 1)]; }
    void line(std::string_view text) {
        out_ += text;
        out_ += kParagraphEnd;
    }
    // Paragraphs that fit, each through `each`, and always enough to make
    // the smallest document.
    template <typename Each>
    void paragraphs(Each each) {
        for (int misses = 0; misses < 8;) {
            const std::string& next = paragraph();
            if (!room(next.size()) && out_.size() >= least_) {
                ++misses;
                continue;
            }
            each(next);
        }
    }

    void report() {
        paragraphs([this](const std::string& p) { out_ += p; });
    }

    void letter() {
        out_ += "..LAYOUT002\r\n";
        for (std::size_t i = draw_.between(2, 4); i > 0; --i) line(word() + " " + word());
        out_ += "\r\n";
        line(std::to_string(draw_.between(1, 28)) + " March 19" + std::to_string(draw_.between(80, 99)));
        out_ += "..LAYOUT001\r\n\r\n";
        line("Dear " + word() + ",");
        out_ += "\r\n";
        paragraphs([this](const std::string& p) { out_ += Plain(p); });
        out_ += "\r\n";
        line("Yours sincerely,");
        out_ += "\r\n\r\n";
        line(word());
    }

    void table() {
        const std::size_t columns = draw_.between(2, 6);
        out_ += "..LAYOUT005\r\n";
        out_ += kBold;
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0) out_ += kTab;
            out_ += word();
        }
        out_ += kBold;
        out_ += kParagraphEnd;
        while (room(80)) {
            std::string row = word();
            for (std::size_t c = 1; c < columns; ++c) {
                row += kTab;
                row += draw_.chance(3) ? std::to_string(draw_.between(0, 99999)) : word();
            }
            line(row);
        }
        out_ += "..LAYOUT001\r\n";
    }

    void layouts() {
        paragraphs([this](const std::string& p) {
            char head[24];
            std::snprintf(head, sizeof head, "%s%03zu\r\n", draw_.chance(4) ? "..LAYOUT" : "..TWFMT ",
                          draw_.between(1, 6));
            out_ += head;
            out_ += p;
        });
    }

    void pages() {
        out_ += "..HEAD1OC";
        line(word() + " " + word());
        out_ += "..FOOT1ER";
        line("page " + std::to_string(draw_.between(1, 9)));
        paragraphs([this](const std::string& p) {
            out_ += p;
            if (draw_.chance(3)) out_ += "..PAGE\r\n";
        });
    }

    // Every sixth letter of the text a byte from 128 to 255: letters,
    // box drawing and symbols of the code page.
    void codePage() {
        paragraphs([this](const std::string& p) {
            for (const char c : Plain(p)) {
                const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                out_ += letter && draw_.chance(1) ? static_cast<char>(draw_.between(0x80, 0xff)) : c;
            }
        });
    }

    const Pool& pool_;
    Draw draw_;
    std::string out_;
    std::size_t target_ = 0;
    std::size_t least_ = 0;
};

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s COUNT FOLDER [SEED]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long count = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || count == 0 || count > 10'000'000) {
        std::fprintf(stderr, "%s: bad count '%s' (1 to 10000000)\n", argv[0], argv[1]);
        return 2;
    }
    std::uint64_t seed = totalword::documents::kDefaultSeed;
    if (argc == 4) seed = std::strtoull(argv[3], nullptr, 0);

    const fs::path folder = argv[2];
    std::error_code error;
    for (std::size_t f = 0; f < kFolders; ++f) {
        char name[8];
        std::snprintf(name, sizeof name, "f%02zu", f);
        fs::create_directories(folder / name, error);
        if (error) {
            std::fprintf(stderr, "%s: %s\n", (folder / name).c_str(), error.message().c_str());
            return 1;
        }
    }

    const Pool pool = MakePool(seed);
    BatchWriter writer(pool, seed);
    std::uint64_t bytes = 0;
    for (unsigned long long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02llu/%06llu.tw", i % kFolders, i);
        const std::string document = writer.document();
        if (!WriteFile(folder / name, document)) {
            std::fprintf(stderr, "%s: %s\n", (folder / name).c_str(), std::strerror(errno));
            return 1;
        }
        bytes += document.size();
    }
    std::printf("%s: %llu documents, %llu bytes in %zu folders\n", folder.c_str(), count,
                static_cast<unsigned long long>(bytes), kFolders);
    return 0;
}
