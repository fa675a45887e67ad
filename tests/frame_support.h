// Helpers shared by the test programs that load the built module.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::testing {

// The module under test, loaded once per program; null (with a test
// failure naming the reason) when it cannot be loaded.
inline const host::Module* LoadedModule() {
    static std::string error;
    static const std::unique_ptr<host::Module> module = host::Module::load(TOTALWORD_MODULE_PATH, &error);
    if (module == nullptr) {
        ADD_FAILURE() << "cannot load the module: " << error;
    }
    return module.get();
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Little helpers to build expected byte images in the machine's order.
inline void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}
inline void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

}  // namespace totalword::testing

namespace totalword::testing {

// Fixture base of the tests that call the module's entry points.
template <typename Base>
class ModuleFixtureOf : public Base {
protected:
    void SetUp() override {
        module_ = LoadedModule();
        ASSERT_NE(module_, nullptr);
    }
    const host::Module& module() const { return *module_; }
    const host::Entries& kp() const { return module_->entries(); }

private:
    const host::Module* module_ = nullptr;
};

using ModuleTest = ModuleFixtureOf<::testing::Test>;
template <typename Param>
using ModuleTestWithParam = ModuleFixtureOf<::testing::TestWithParam<Param>>;

}  // namespace totalword::testing
