// An output: a listener that makes one output document from the filter's
// calls and completes it once the document has been read. Every entry of
// the format table (host/renderers/formats.h) makes one.
#pragma once

#include <string>

#include "host/listener.h"

namespace totalword::host {

class Output : public Listener {
public:
    // Completes the output (ending the document if the filter has not).
    // False when writing failed; error() then tells why.
    virtual bool finish() = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

}  // namespace totalword::host
