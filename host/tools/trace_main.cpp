// totalword-trace: reads a TotalWord document through the filter module and
// prints every host routine call, one line each.
//
//   totalword-trace [--module PATH] [--paragraphs] [--chunk-ends] FILE
//
// --paragraphs answers 1 to every paragraph break, so each paragraph is a
// chunk of its own; --chunk-ends marks where each read ended.
#include <cstring>
#include <iostream>
#include <string>

#include "host/document.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/trace.h"

namespace {

int Usage() {
    std::cerr << "usage: totalword-trace [--module PATH] [--paragraphs] [--chunk-ends] FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace totalword::host;
    std::string modulePath = TOTALWORD_MODULE_PATH;
    std::string input;
    bool paragraphs = false;
    bool chunkEnds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--module" && i + 1 < argc) {
            modulePath = argv[++i];
        } else if (arg == "--paragraphs") {
            paragraphs = true;
        } else if (arg == "--chunk-ends") {
            chunkEnds = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (input.empty()) {
            input = arg;
        } else {
            return Usage();
        }
    }
    if (input.empty()) {
        return Usage();
    }

    std::string error;
    const std::unique_ptr<Module> module = Module::load(modulePath, &error);
    if (module == nullptr) {
        std::cerr << "totalword-trace: " << error << '\n';
        return 1;
    }
    const std::unique_ptr<FdHostFile> file = FdHostFile::open(input, &error);
    if (file == nullptr) {
        std::cerr << "totalword-trace: " << error << '\n';
        return 1;
    }
    TraceRenderer trace(std::cout);
    trace.keepLines(false);
    trace.recordChunkEnds(chunkEnds);
    const std::unique_ptr<Document> document =
        Document::open(module->entries(), file->get(), trace, &error,
                       paragraphs ? ChunkPolicy::PerParagraph : ChunkPolicy::WholeDocument);
    if (document == nullptr) {
        std::cerr << "totalword-trace: " << error << '\n';
        return 1;
    }
    document->readToEnd();
    if (!document->close()) {
        std::cerr << "totalword-trace: the filter handed back another file\n";
        return 1;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
