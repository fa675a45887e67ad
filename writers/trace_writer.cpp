// The trace as an output: every call of the filter, a line each (or a JSON
// object each), written as it comes.
#include <ostream>

#include "host/renderers/formats.h"
#include "host/trace.h"

namespace totalword::renderers {

std::unique_ptr<host::Output> MakeTraceOutput(std::ostream& out, const CodePage*, const OutputSettings& settings) {
    auto trace = std::make_unique<host::TraceRenderer>();
    trace->keepLines(false);
    using Format = host::TraceRenderer::LineFormat;
    trace->setOutput(&out, settings.json ? Format::Json : Format::Text);
    // One chunk needs no mark; a chunk per paragraph shows where each ends.
    trace->recordChunkEnds(settings.chunks == host::ChunkPolicy::PerParagraph);
    return trace;
}

}  // namespace totalword::renderers
