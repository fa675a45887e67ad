// The layout of the totalword command's --help texts: a usage line, what the
// command does, its subcommands and options with the values they take
// named as a user names them, wrapped to fit 80 columns, and the footer.
// The parser's own layout shows its internals (value types, defaults,
// range checks), which tell a user nothing.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace totalword::cli {

// Help lines are at most this wide: an 80-column terminal shows them whole.
constexpr std::size_t kHelpWidth = 79;

class HelpLayout : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

// Rows of a label and its description as a two-column table: labels
// indented by two, the descriptions wrapped in a column of their own.
std::string HelpTable(const std::vector<std::pair<std::string, std::string>>& rows);

// text broken into lines of at most width columns (words longer than that
// stand alone), every line after the first starting with indent spaces.
std::string WrapText(const std::string& text, std::size_t indent, std::size_t width = kHelpWidth);

}  // namespace totalword::cli
