// The hardened build, read back from the built files' ELF headers: full
// RELRO (a GNU_RELRO segment and immediate binding), a stack that is not
// executable, the stack protector's failure routine imported, and a
// position-independent command; and _FORTIFY_SOURCE, from the compile
// commands the build recorded.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

struct ElfFacts {
    std::string error;
    std::uint16_t type = 0;
    bool relroSegment = false;
    bool stackSegment = false;
    bool stackExecutable = false;
    bool bindNow = false;
    bool pieFlag = false;
    std::set<std::string> imports;  // undefined dynamic symbols
    std::set<std::string> needed;   // the shared objects it names (DT_NEEDED)
};

// Copies a T out of the file image, or returns nullopt if it would run past the end. The offset is
// compared first so that the unsigned subtraction cannot wrap. In a 100-byte file, a 64-byte
// Elf64_Ehdr at offset 40 is refused, as only 60 bytes remain. memcpy is used because the offset
// need not be aligned for T.
template <typename T>
std::optional<T> At(const std::vector<char>& bytes, std::uint64_t offset) {
    T value;
    if (offset > bytes.size() || bytes.size() - offset < sizeof value) return std::nullopt;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

ElfFacts ReadElf(const std::string& path) {
    ElfFacts facts;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto header = At<Elf64_Ehdr>(bytes, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) {
        facts.error = path + " is not a 64-bit ELF file";
        return facts;
    }
    facts.type = header->e_type;
    for (unsigned i = 0; i < header->e_phnum; ++i) {
        const auto segment = At<Elf64_Phdr>(bytes, header->e_phoff + std::uint64_t{i} * header->e_phentsize);
        if (!segment) break;
        if (segment->p_type == PT_GNU_RELRO) facts.relroSegment = true;
        if (segment->p_type == PT_GNU_STACK) {
            facts.stackSegment = true;
            facts.stackExecutable = (segment->p_flags & PF_X) != 0;
        }
    }
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const auto section = At<Elf64_Shdr>(bytes, header->e_shoff + std::uint64_t{i} * header->e_shentsize);
        if (!section) break;
        if (section->sh_type == SHT_DYNAMIC) {
            const auto strings = At<Elf64_Shdr>(bytes, header->e_shoff + std::uint64_t{section->sh_link} * header->e_shentsize);
            for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= section->sh_size; at += sizeof(Elf64_Dyn)) {
                const auto entry = At<Elf64_Dyn>(bytes, section->sh_offset + at);
                if (!entry || entry->d_tag == DT_NULL) break;
                if (entry->d_tag == DT_NEEDED && strings && strings->sh_offset + entry->d_un.d_val < bytes.size()) {
                    const char* name = bytes.data() + strings->sh_offset + entry->d_un.d_val;
                    facts.needed.insert(std::string(name, strnlen(name, bytes.size() - (name - bytes.data()))));
                }
                if (entry->d_tag == DT_BIND_NOW) facts.bindNow = true;
                if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW) != 0) facts.bindNow = true;
                if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW) != 0) facts.bindNow = true;
                if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_PIE) != 0) facts.pieFlag = true;
            }
        }
        if (section->sh_type == SHT_DYNSYM) {
            const auto strings = At<Elf64_Shdr>(bytes, header->e_shoff + std::uint64_t{section->sh_link} * header->e_shentsize);
            if (!strings) continue;
            for (std::uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= section->sh_size; at += sizeof(Elf64_Sym)) {
                const auto symbol = At<Elf64_Sym>(bytes, section->sh_offset + at);
                if (!symbol || symbol->st_shndx != SHN_UNDEF) continue;
                const std::uint64_t name = strings->sh_offset + symbol->st_name;
                if (name >= bytes.size()) continue;
                facts.imports.insert(std::string(bytes.data() + name, strnlen(bytes.data() + name, bytes.size() - name)));
            }
        }
    }
    return facts;
}

struct Built {
    const char* name;
    std::string path;
    bool executable;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Built.
// It makes a failed parameter show as its path.
void PrintTo(const Built& built, std::ostream* out) {
    *out << built.path;
}

std::vector<Built> BuiltFiles() {
    std::vector<Built> files{{"module", TOTALWORD_MODULE_PATH, false}};
#ifdef TOTALWORD_CLI_PATH
    files.push_back({"command", TOTALWORD_CLI_PATH, true});
    files.push_back({"plugin_command", TOTALWORD_PLUGIN_COMMAND_PATH, true});
#endif
    return files;
}

class Hardening : public ::testing::TestWithParam<Built> {
protected:
    // A skip or a fatal failure here keeps the test body from running, so no test judges facts_
    // that were not filled. Each test has its own fixture and reads the file anew.
    void SetUp() override {
#ifndef TOTALWORD_HARDENED
        GTEST_SKIP() << "this build is not hardened (TOTALWORD_HARDEN is off, or cmake/Hardening.cmake is not included)";
#endif
        facts_ = ReadElf(GetParam().path);
        ASSERT_TRUE(facts_.error.empty()) << facts_.error;
    }
    ElfFacts facts_;
};

// Both halves are needed: the segment is made read-only after relocation, but lazy binding would
// keep part of the GOT writable for later lookups.
TEST_P(Hardening, FullRelro) {
    EXPECT_TRUE(facts_.relroSegment) << GetParam().path << " has no GNU_RELRO segment";
    EXPECT_TRUE(facts_.bindNow) << GetParam().path << " does not bind now (DT_BIND_NOW, DF_BIND_NOW or DF_1_NOW)";
}

TEST_P(Hardening, StackNotExecutable) {
    EXPECT_TRUE(facts_.stackSegment) << GetParam().path << " has no GNU_STACK segment";
    EXPECT_FALSE(facts_.stackExecutable) << GetParam().path << " asks for an executable stack";
}

// Guarded functions call this routine when their canary has changed. One such function is enough
// to import it, so this does not show that every source was guarded; the compile command test
// covers that.
TEST_P(Hardening, StackProtectorCompiledIn) {
    EXPECT_EQ(facts_.imports.count("__stack_chk_fail"), 1u)
        << GetParam().path << " does not import __stack_chk_fail: no function carries a stack guard";
}

// The name becomes the last part of the test name, as in Built/Hardening.FullRelro/module, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Built, Hardening, ::testing::ValuesIn(BuiltFiles()),
                         [](const ::testing::TestParamInfo<Built>& info) { return std::string(info.param.name); });

// Whether _FORTIFY_SOURCE took effect cannot be read from a file whose calls
// all have sizes the compiler cannot see (it keeps the plain routine then,
// and clang does so more often than GCC), so the compile commands the build
// recorded are read instead: every source of the module and of the command
// is compiled with the stack protector and, in an optimised build without
// sanitizers, fortified and optimised.
struct CompileCommand {
    std::string file;
    std::string command;
};

// Expects at on the opening quote and leaves it on the closing one, or at the end of the text if
// there is none. An escape is reduced to the character after its backslash, so an escaped quote
// does not end the string.
std::string JsonString(const std::string& text, std::size_t& at) {
    std::string value;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
    }
    return value;
}

// A flat scan, not a full JSON parser. In {"file": "a.cpp"} the key is read from 1 to 6, the colon
// is at 7, the value runs from 9 to 15, and the brace at 16 stores the entry. Braces inside
// strings are never seen, since JsonString consumes them.
std::vector<CompileCommand> CompileCommands(const std::string& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<CompileCommand> commands;
    CompileCommand current;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '}') {
            if (!current.file.empty()) commands.push_back(current);
            current = CompileCommand{};
        } else if (text[at] == '"') {
            const std::string key = JsonString(text, at);
            const std::size_t colon = text.find_first_not_of(" \t\r\n", at + 1);
            // A string with no colon after it is not a key. The scan goes on from its closing
            // quote, which is how the elements of an array are passed over.
            if (colon == std::string::npos || text[colon] != ':') continue;
            const std::size_t quote = text.find_first_not_of(" \t\r\n", colon + 1);
            if (quote == std::string::npos || text[quote] != '"') continue;
            at = quote;
            const std::string value = JsonString(text, at);
            if (key == "file") current.file = value;
            if (key == "command") current.command = value;
        }
    }
    return commands;
}

TEST(HardenedBuild, EverySourceOfTheModuleAndTheCommandIsCompiledHardened) {
#if !defined(TOTALWORD_HARDENED) || !defined(TOTALWORD_BINARY_DIR)
    GTEST_SKIP() << "this build is not hardened (TOTALWORD_HARDEN is off, or cmake/Hardening.cmake is not included)";
#else
    const std::vector<CompileCommand> commands =
        CompileCommands(std::string(TOTALWORD_BINARY_DIR) + "/compile_commands.json");
    const std::string source = TOTALWORD_SOURCE_DIR;
    std::size_t checked = 0;
    for (const CompileCommand& c : commands) {
        // The match is textual, so the recorded paths must begin with the source directory exactly
        // as it is spelled here. The closing slashes keep out siblings such as src2.
        if (!c.file.starts_with(source + "/src/") && !c.file.starts_with(source + "/cli/")) continue;
        ++checked;
        EXPECT_NE(c.command.find("-fstack-protector-strong"), std::string::npos) << c.file;
#if TOTALWORD_FORTIFIED
        EXPECT_NE(c.command.find("-D_FORTIFY_SOURCE=2"), std::string::npos) << c.file;
        // _FORTIFY_SOURCE has an effect only when the compiler optimises; -O0 and -Og do not count
        // here.
        const bool optimised = c.command.find("-O1") != std::string::npos || c.command.find("-O2") != std::string::npos ||
                               c.command.find("-O3") != std::string::npos || c.command.find("-Os") != std::string::npos;
        EXPECT_TRUE(optimised) << c.file << " is fortified without optimisation, which checks nothing";
#endif
    }
    // Without this, a missing or empty compile_commands.json would pass, as the loop would have
    // nothing to check.
    EXPECT_GT(checked, 0u) << "compile_commands.json lists no source of the module";
#endif
}

TEST(HardenedCommand, IsPositionIndependent) {
#if !defined(TOTALWORD_HARDENED) || !defined(TOTALWORD_CLI_PATH)
    GTEST_SKIP() << "the command is not built, or not hardened";
#else
    const ElfFacts facts = ReadElf(TOTALWORD_CLI_PATH);
    ASSERT_TRUE(facts.error.empty()) << facts.error;
    // Shared libraries are ET_DYN too, so the type alone does not prove a PIE; the flag checked
    // next tells them apart.
    EXPECT_EQ(facts.type, ET_DYN) << TOTALWORD_CLI_PATH << " is not a PIE";
    EXPECT_TRUE(facts.pieFlag) << TOTALWORD_CLI_PATH << " lacks DF_1_PIE";
#endif
}

// The command users run carries the C++ library inside it (it starts in
// about half the time); the build that loads the writer plugins shares the
// shared one with their libraries. Sanitizer builds link both to the shared
// library.
TEST(CommandLink, OnlyThePluginCommandNeedsTheSharedCxxLibrary) {
#ifndef TOTALWORD_CLI_PATH
    GTEST_SKIP() << "the command is not built";
#else
    const ElfFacts command = ReadElf(TOTALWORD_CLI_PATH);
    const ElfFacts pluginCommand = ReadElf(TOTALWORD_PLUGIN_COMMAND_PATH);
    ASSERT_TRUE(command.error.empty() && pluginCommand.error.empty()) << command.error << pluginCommand.error;
    EXPECT_EQ(pluginCommand.needed.count("libstdc++.so.6"), 1u);
    EXPECT_EQ(command.needed.count("libstdc++.so.6"), TOTALWORD_CLI_CXX_LINKED_IN ? 0u : 1u);
    EXPECT_EQ(command.needed.count("libc.so.6"), 1u);
#endif
}

// The reader itself: a file that is not ELF is refused, so the checks above
// cannot pass on a misread file.
TEST(HardeningReader, RefusesAFileThatIsNotElf) {
    const ElfFacts facts = ReadElf(std::string(TOTALWORD_SOURCE_DIR) + "/CMakeLists.txt");
    EXPECT_FALSE(facts.error.empty());
}

}  // namespace
