// Helpers shared by the layout unit tests: the filter's state record and
// input buffer over bytes held in memory, with a recording host, and the
// naming of table cases.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"
#include "host/dispatch.h"
#include "host/host_file.h"
#include "host/trace.h"
#include "totalword/totalword.h"

namespace totalword::testing {

using Lines = std::vector<std::string>;

// A document opened in the filter's linked-in objects (not the loaded
// module): a state record and an input buffer over bytes held in memory,
// with the recording host installed in every routine slot the filter calls.
class LinkedDocument {
public:
    explicit LinkedDocument(std::string_view bytes) : file_(bytes) {
        state_ = KpAllocProc();
        KpLocalUp(file_.get(), &input_, state_);
        host::Entries kp;
        kp.setSoRtn = &KpSetSoRtn;
        kp.setUser = &KpSetUser;
        dispatch_.install(kp, state_);
        SetDocumentDefaults(*state_);
    }
    ~LinkedDocument() {
        HostFile* back = nullptr;
        KpLocalDown(input_, &back);
        KpFreeProc(state_);
    }
    LinkedDocument(const LinkedDocument&) = delete;
    LinkedDocument& operator=(const LinkedDocument&) = delete;

    FilterState& state() { return *state_; }
    InputBuffer* input() { return input_; }
    host::MemoryHostFile& file() { return file_; }
    const Lines& lines() const { return trace_.lines(); }

private:
    host::MemoryHostFile file_;
    host::TraceRenderer trace_;
    host::Dispatch dispatch_{trace_};
    FilterState* state_ = nullptr;
    InputBuffer* input_ = nullptr;
};

// A table case with a name: the name stands for it in failure messages
// (bring this in with a using-declaration next to the cases) and, through
// kCaseName, in the names of the instantiated tests.
template <typename Case>
    requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

inline constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace totalword::testing
