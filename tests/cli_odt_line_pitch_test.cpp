// The line pitch of the OpenDocument outputs as LibreOffice sets them: each
// document is three one-line paragraphs in one layout; the command writes
// it as ODT and flat ODT, LibreOffice prints both to PDF, and the distance
// between the lines' tops (pdftotext -bbox) must be the line height the
// layout asks for, within 1 pt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/documents.h"

namespace totalword::testing {
namespace {

struct PitchCase {
    const char* name;      // also the documents' file name
    const char* keywords;  // the layout record's second section
    double pitch;          // points
};

const PitchCase kCases[] = {
    {"ld6", "FJf;LD6;", 12},
    {"ld3", "FJf;LD3;", 24},
    {"rp1", "FJf;LD6;RP1;", 24},  // double spacing of six lines to the inch
    {"ld8", "FJf;LD8;", 9},
    {"ts18_ld4", "FJf;LD4;TS18;", 18},
    {"ts10_ld6", "FJf;LD6;TS10;", 12},
    // Type taller than the pitch keeps the layout's pitch.
    {"ts24_ld6", "FJf;LD6;TS24;", 12},
};

const char* const kWords[] = {"alpha", "bravo", "charlie"};

std::string PitchDocument(const PitchCase& c) {
    std::string body;
    for (const char* word : kWords) body += std::string(word) + " line\x14\r\n";
    return documents::WithLayouts(body, {{1, "\\0A;/46;", c.keywords}});
}

// The top of each word of the PDF's first page, by the word's text.
std::map<std::string, double> WordTops(const fs::path& pdf) {
    CliCall call;
    call.program = "/usr/bin/pdftotext";
    call.args = {"-bbox", "-f", "1", "-l", "1", pdf.string(), "-"};
    const CliRun run = RunCall(call);
    EXPECT_EQ(run.status, 0) << "pdftotext " << pdf << ": " << run.err;
    std::map<std::string, double> tops;
    for (std::size_t at = 0; (at = run.out.find("<word ", at)) != std::string::npos;) {
        const std::size_t y = run.out.find("yMin=\"", at);
        const std::size_t open = run.out.find('>', at);
        const std::size_t close = run.out.find("</word>", open);
        if (y == std::string::npos || open == std::string::npos || close == std::string::npos) break;
        tops.emplace(run.out.substr(open + 1, close - open - 1), std::atof(run.out.c_str() + y + 6));
        at = close;
    }
    return tops;
}

TEST(CliOdtLinePitch, LinesAreAsFarApartAsTheLayoutSays) {
    TOTALWORD_REQUIRE_CLI();
    const std::string office = "/usr/bin/soffice";
    ASSERT_EQ(::access(office.c_str(), X_OK), 0) << "no LibreOffice (apt-get install libreoffice-writer-nogui)";
    TempDir dir, profile;
    std::string inputs;
    for (const PitchCase& c : kCases) {
        const fs::path document = dir.path() / (std::string(c.name) + ".tw");
        WriteFile(document, PitchDocument(c));
        for (const char* format : {"odt", "fodt"}) {
            const std::string output = dir / (std::string(c.name) + "." + format);
            const CliRun run = RunCli({format, document.string(), "-o", output});
            ASSERT_EQ(run.status, 0) << c.name << " " << format << ": " << run.err;
            // Both formats would print to the same PDF name: each its own folder.
            fs::create_directories(dir.path() / format);
            fs::rename(output, dir.path() / format / (std::string(c.name) + "." + format));
        }
    }
    // One office run per format prints every case.
    for (const char* format : {"odt", "fodt"}) {
        std::string command = ShellQuote(office) + " -env:UserInstallation=file://" + profile.path().string() +
                              " --headless --norestore --convert-to pdf --outdir " +
                              ShellQuote((dir.path() / format / "pdf").string());
        for (const PitchCase& c : kCases)
            command += " " + ShellQuote((dir.path() / format / (std::string(c.name) + "." + format)).string());
        command += " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (const PitchCase& c : kCases) {
            const fs::path pdf = dir.path() / format / "pdf" / (std::string(c.name) + ".pdf");
            // soffice exits 0 also when it could not load a document.
            ASSERT_TRUE(fs::exists(pdf)) << c.name << "." << format << ": LibreOffice printed nothing";
            const std::map<std::string, double> tops = WordTops(pdf);
            for (std::size_t k = 0; k + 1 < std::size(kWords); ++k) {
                const auto upper = tops.find(kWords[k]), lower = tops.find(kWords[k + 1]);
                ASSERT_TRUE(upper != tops.end() && lower != tops.end()) << c.name << "." << format;
                EXPECT_NEAR(lower->second - upper->second, c.pitch, 1.0)
                    << c.name << "." << format << ": " << kWords[k] << " to " << kWords[k + 1];
            }
        }
    }
}

}  // namespace
}  // namespace totalword::testing
