// The module's dynamic symbol table holds the 20 entry points and nothing
// else of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Both tests run nm on a built shared library, turn its listing into pairs of name and type
// letter, and compare the set of names with an expected set. For the module that set is written
// out by hand; for the conversion library it is gathered from the header's text with a regular
// expression. A failure travels in the error string beside the list, so the tests check it first:
// an empty or partial list alone would not tell what went wrong.
struct DynamicSymbol {
    std::string name;
    char type;
};

// The defined dynamic symbols as nm lists them.
std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string& path, std::string& error) {
    std::vector<DynamicSymbol> symbols;
    // The error stream is joined to the output, so that nm's own message ends up in the error text
    // when it fails.
    const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        error = "cannot run nm";
        return symbols;
    }
    std::string output;
    char chunk[4096];
    std::size_t got = 0;
    // The pipe is drained before pclose; closing it early could end nm with a broken pipe and
    // spoil its status.
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    const int status = pclose(pipe);
    if (status != 0) {
        error = "nm failed: " + output;
        return symbols;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // "0000000000001139 T KpGetRtns" (a version may follow the name
        // after '@').
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        // A line must have all three fields. A blank one is skipped, while any other sets the
        // error and reading goes on, so the last bad line is the one reported.
        if (!(fields >> address >> type >> name)) {
            if (!line.empty()) {
                error = "unexpected nm line: " + line;
            }
            continue;
        }
        // Without an '@', find gives npos and substr keeps the whole name; "KpGetRtns@@V" would
        // become "KpGetRtns".
        name = name.substr(0, name.find('@'));
        symbols.push_back({name, type.empty() ? '?' : type[0]});
    }
    return symbols;
}

TEST(Exports, ExactlyTheTwentyEntryPoints) {
    std::string error;
    const std::vector<DynamicSymbol> symbols = DefinedDynamicSymbols(TOTALWORD_MODULE_PATH, error);
    ASSERT_TRUE(error.empty()) << error;

    const std::set<std::string> expected = {
        "KpGetRtns",     "KpStreamOpen", "KpStreamSection", "KpStreamRead",       "KpStreamTell",
        "KpStreamSeek",  "KpGetInfo",    "KpGetData",       "KpSetData",          "KpLocalUp",
        "KpLocalDown",   "KpAllocProc",  "KpFreeProc",      "KpSetUser",          "KpSetSoRtn",
        "KpStreamClose", "KpStreamReadRecord", "KpDoSpecial", "KpGetSectionData", "KpSetSectionData"};
    // A name written twice above would collapse in the set and show here as a count below 20.
    ASSERT_EQ(expected.size(), 20u);

    std::set<std::string> found;
    for (const DynamicSymbol& symbol : symbols) {
        // Absolute symbols naming a version node are not code or data.
        if (symbol.type == 'A') {
            continue;
        }
        // Version suffixes are already cut off, so one name exported under two versions also
        // counts as a repeat.
        EXPECT_TRUE(found.insert(symbol.name).second) << "listed twice: " << symbol.name;
        // The type is checked only for expected names; a stray name is left to the comparison of
        // the sets below.
        if (expected.count(symbol.name) != 0) {
            EXPECT_EQ(symbol.type, 'T') << symbol.name << " is not a function in the text section";
        }
    }
    EXPECT_EQ(found, expected);
}

// The conversion library's dynamic symbols are exactly the functions its
// header declares: the host toolkit and renderers inside it stay hidden.
TEST(Exports, ConversionLibraryExportsItsHeadersFunctionsOnly) {
    std::ifstream header(TOTALWORD_CONVERT_HEADER);
    const std::string text{std::istreambuf_iterator<char>(header), std::istreambuf_iterator<char>()};
    std::set<std::string> declared;
    // The part after TW_API crosses neither a semicolon nor a parenthesis, so a match stays inside
    // one declaration, and the group takes the name right before the parenthesis: "TW_API int
    // tw_x(" gives tw_x.
    const std::regex declaration(R"(TW_API[^;(]*[ *](tw_[a-z_]+)\()");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
        declared.insert((*it)[1].str());
    // An unreadable header gives empty text and no names, which this stops before the comparison.
    ASSERT_GT(declared.size(), 10u) << "the header's declarations were not found";

    std::string error;
    const std::vector<DynamicSymbol> symbols = DefinedDynamicSymbols(TOTALWORD_CONVERT_LIBRARY_PATH, error);
    ASSERT_TRUE(error.empty()) << error;
    std::set<std::string> found;
    for (const DynamicSymbol& symbol : symbols) {
        if (symbol.type == 'A') continue;
        EXPECT_EQ(symbol.type, 'T') << symbol.name;
        found.insert(symbol.name);
    }
    EXPECT_EQ(found, declared);
}

}  // namespace
