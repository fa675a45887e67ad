// Writes one generated benchmark document:
//   totalword_make_document SIZE_MB OUTPUT [SEED]
// SIZE_MB may be fractional (0.5); the same size and seed give the same file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/documents.h"

// Checks the arguments, builds the whole document in memory, writes it out in one call and prints
// its counts; exit status 2 means bad arguments, 1 a failed write.
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s SIZE_MB OUTPUT [SEED]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const double megabytes = std::strtod(argv[1], &end);
    // Written as !(megabytes > 0) so that NaN, which strtod accepts, is refused too; the upper
    // bound also stops infinity before the cast to size_t.
    if (end == argv[1] || *end != '\0' || !(megabytes > 0) || megabytes > 4000) {
        std::fprintf(stderr, "%s: bad size '%s' (megabytes, above 0)\n", argv[0], argv[1]);
        return 2;
    }
    std::uint64_t seed = totalword::documents::kDefaultSeed;
    // Base 0 takes the base from the prefix: 0x10 is 16, 010 is 8.
    if (argc == 4) seed = std::strtoull(argv[3], nullptr, 0);

    totalword::documents::DocumentShape shape;
    // The cast drops any fraction of a byte; 0.5 asks for 524288.
    const std::string document =
        totalword::documents::GenerateDocument(static_cast<std::size_t>(megabytes * 1024 * 1024), seed, &shape);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(document.data(), 1, document.size(), out) == document.size();
    // fclose comes first so the file is closed even after a short write; buffered bytes may fail
    // only here.
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%s: %zu bytes, %zu paragraphs, %zu empty lines, %zu layout switches, %zu layout records\n", argv[2],
                document.size(), shape.paragraphs, shape.emptyLines, shape.layoutSwitches, shape.layoutRecords);
    return 0;
}
