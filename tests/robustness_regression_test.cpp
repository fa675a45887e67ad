// Inputs of the read-path fuzzer, replayed through the loaded module under
// the same checking host (fuzz/read_harness.h), so the normal test suite
// (and its sanitizer build) keeps them sound: the whole seed corpus built
// from the sample documents, and every input the fuzzer finds breaking a
// rule, as a case of its own with the bytes inline (flags, script length,
// script, document) and a line on what it broke:
//
//   TEST_F(RobustnessRegression, WhatItBroke) {
//       const std::vector<std::uint8_t> input = {0x01, 0x00, ...};
//       EXPECT_EQ(robustness::RunScriptedInput(kp(), input), "");
//   }
//
// The runs so far (see fuzz/README.md) found none.
#include <cstdint>
#include <string>
#include <vector>

#include "frame_support.h"
#include "fuzz/read_harness.h"
#include "fuzz/sample_documents.h"

namespace totalword::testing {
namespace {

class RobustnessRegression : public ModuleTest {};

TEST_F(RobustnessRegression, SeedCorpusKeepsEveryRule) {
    std::size_t compared = 0;
    for (const std::string& text : documents::SyntheticDocuments()) {
        const std::vector<std::uint8_t> document(text.begin(), text.end());
        for (const robustness::SeedScript& script : robustness::SeedScripts()) {
            robustness::RunFigures figures;
            const std::vector<std::uint8_t> input = robustness::MakeScriptedInput(script.flags, script.steps, document);
            EXPECT_EQ(robustness::RunScriptedInput(kp(), input, &figures), "")
                << "document of " << text.size() << " bytes, flags " << int{script.flags};
            compared += figures.restoresCompared;
        }
    }
    // The corpus does exercise the restore comparison.
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace totalword::testing
