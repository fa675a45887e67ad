// The trace as an output: every call of the filter, a line each (or a JSON
// object each), written as it comes. It reads no document events, but the
// watch of the file still learns the layout area, so its facts are the
// other outputs'.
#include <ostream>

#include "host/document.h"
#include "host/trace.h"
#include "reader/line_ends.h"
#include "writers/formats.h"

namespace totalword::writers {

namespace {

class TraceWriter final : public host::TraceRenderer {
public:
    host::ReadWatcher* readWatcher() override { return &watch_; }
    void addFacts(host::DocumentFacts& facts) const override { watch_.addFacts(facts); }

private:
    reader::FileWatch watch_;
};

}  // namespace

std::unique_ptr<host::Output> MakeTraceOutput(std::ostream& out, const OutputSettings& settings) {
    auto trace = std::make_unique<TraceWriter>();
    trace->keepLines(false);
    using Format = host::TraceRenderer::LineFormat;
    trace->setOutput(&out, settings.writing.json ? Format::Json : Format::Text);
    // One chunk needs no mark; a chunk per paragraph shows where each ends.
    trace->recordChunkEnds(settings.chunks == host::ChunkPolicy::PerParagraph);
    return trace;
}

}  // namespace totalword::writers
