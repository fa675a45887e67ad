// Writes the fuzzer's seed corpus into a folder: small synthetic documents
// that reach every kind of line and record (layout areas, layout switches in
// several windows, dot lines, bracketed sequences, attributes), and every
// example and test fixture of the source tree, each under a few host
// scripts. Usage: fuzz_make_seeds OUTPUT_DIR [SOURCE_DIR]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/read_harness.h"
#include "fuzz/sample_documents.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Goes by the string's length, so zero bytes inside a document are kept.
Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Folders that do not exist under root are skipped, so a partial source tree still yields what it
// has.
std::vector<Bytes> SourceFiles(const fs::path& root) {
    std::vector<Bytes> files;
    for (const char* folder : {"examples", "tests/fixtures", "tests/data", "bench/data"}) {
        const fs::path dir = root / folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
            // A file of exactly 262144 bytes is still taken. If its size cannot be read, file_size
            // gives the largest value of its type, so the file is skipped too.
            if (!entry.is_regular_file(ec) || entry.file_size(ec) > 256 * 1024) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

// Xors in one byte at a time and multiplies, wrapping modulo 2^64, so byte order matters and equal
// inputs get equal names on every run.
std::uint64_t Hash(const Bytes& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [SOURCE_DIR]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    // Clears the seeds of an earlier run but leaves other files in the folder alone. The prefix
    // must match the one the names below are built with.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().filename().string().rfind("seed-", 0) == 0) fs::remove(entry.path());
    }
    std::vector<Bytes> documents;
    for (const std::string& doc : totalword::documents::SyntheticDocuments()) documents.push_back(B(doc));
    if (argc > 2) {
        for (Bytes& file : SourceFiles(argv[2])) documents.push_back(std::move(file));
    }
    std::size_t written = 0;
    for (const Bytes& document : documents) {
        for (const auto& variant : totalword::robustness::SeedScripts()) {
            // The script goes in front of the document: 3 steps and 100 document bytes make 2 + 3
            // + 100 = 105 bytes.
            const Bytes input = totalword::robustness::MakeScriptedInput(variant.flags, variant.steps, document);
            // The name needs 22 bytes: 5 for the prefix, 16 hex digits and the terminator.
            char name[32];
            std::snprintf(name, sizeof name, "seed-%016llx", static_cast<unsigned long long>(Hash(input)));
            std::ofstream file(out / name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
            if (!file) {
                std::fprintf(stderr, "cannot write %s\n", (out / name).c_str());
                return 1;
            }
            // Counts writes, not distinct files: identical inputs share a name, and the later one
            // overwrites the earlier.
            ++written;
        }
    }
    std::printf("%zu seeds from %zu documents in %s\n", written, documents.size(), out.c_str());
    return 0;
}
