// Helpers of the tests that run the totalword command as a user would: a
// temporary folder, running the command with arguments, standard input and
// environment, and reading what it left behind.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace totalword::testing {

namespace fs = std::filesystem;

inline std::string CliPath() {
#ifdef TOTALWORD_CLI_PATH
    return TOTALWORD_CLI_PATH;
#else
    return {};
#endif
}

#define TOTALWORD_REQUIRE_CLI()                                              \
    do {                                                                     \
        if (::totalword::testing::CliPath().empty())                         \
            GTEST_SKIP() << "the totalword command is not part of this build"; \
    } while (0)

inline std::string ExampleDir() {
    return std::string(TOTALWORD_SOURCE_DIR) + "/examples";
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "totalword-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Every file below the folder, as paths relative to it, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(path_))
            if (entry.is_regular_file()) all.push_back(entry.path().lexically_relative(path_).string());
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    fs::path path_;
};

inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct CliCall {
    std::vector<std::string> args;
    std::string input;                          // standard input
    std::map<std::string, std::string> env;     // set for the command
    std::vector<std::string> unset;             // removed for the command
    std::string program;                        // default: the built command
};

// Runs a program through the shell with its standard streams in files.
inline CliRun RunCall(const CliCall& call) {
    TempDir io;
    WriteFile(io.path() / "in", call.input);
    std::string command = "env";
    for (const std::string& name : call.unset) command += " -u " + ShellQuote(name);
    for (const auto& [name, value] : call.env) command += " " + ShellQuote(name + "=" + value);
    command += " " + ShellQuote(call.program.empty() ? CliPath() : call.program);
    for (const std::string& arg : call.args) command += " " + ShellQuote(arg);
    command += " <" + ShellQuote(io / "in") + " >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
    const int raw = std::system(command.c_str());
    CliRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    run.out = ReadFile(io.path() / "out");
    run.err = ReadFile(io.path() / "err");
    return run;
}

// The pages of a PDF file as text, each with its layout kept (pdftotext,
// of poppler-utils); empty, with a failure, when it cannot be read.
inline std::vector<std::string> PdfPages(const fs::path& pdf) {
    CliCall info;
    info.program = "/usr/bin/pdfinfo";
    info.args = {pdf.string()};
    const CliRun run = RunCall(info);
    const std::size_t at = run.out.find("Pages:");
    if (run.status != 0 || at == std::string::npos) {
        ADD_FAILURE() << "pdfinfo " << pdf << ": " << run.err;
        return {};
    }
    const int count = std::atoi(run.out.c_str() + at + 6);
    std::vector<std::string> pages;
    for (int page = 1; page <= count; ++page) {
        CliCall text;
        text.program = "/usr/bin/pdftotext";
        text.args = {"-layout", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"};
        const CliRun pageText = RunCall(text);
        EXPECT_EQ(pageText.status, 0) << pageText.err;
        pages.push_back(pageText.out);
    }
    return pages;
}

// The lines of a page's text that hold something, blanks around them dropped.
inline std::vector<std::string> PdfLines(const std::string& page) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : page + "\n") {
        if (c != '\n' && c != '\f') {
            line += c;
            continue;
        }
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
        line.clear();
    }
    return lines;
}

inline CliRun RunCli(std::vector<std::string> args, std::string input = {}) {
    CliCall call;
    call.args = std::move(args);
    call.input = std::move(input);
    call.unset = {"TOTALWORD_MODULE"};
    return RunCall(call);
}

// Runs the command in dir, with standard input, and the shell's
// redirection (such as "<self.tw" or ">/dev/full") if any.
inline CliRun RunIn(const fs::path& dir, const std::vector<std::string>& args, const std::string& input = {},
                    const std::string& redirect = {}) {
    CliCall call;
    call.program = "/bin/sh";
    call.args = {"-c", "cd " + ShellQuote(dir.string()) + " && exec \"$0\" \"$@\" " + redirect, CliPath()};
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.input = input;
    call.unset = {"TOTALWORD_MODULE"};
    return RunCall(call);
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace totalword::testing
