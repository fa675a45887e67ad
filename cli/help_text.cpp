// The layout of the totalword command's --help texts (help_text.h).
#include "cli/help_text.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace totalword::cli {
namespace {

// Descriptions start in this column at most; a longer label puts its
// description on the next line.
constexpr std::size_t kWidestLabel = 26;

using Row = std::pair<std::string, std::string>;  // label, description

// "-o, --output FILE", "    --out-dir DIR", "-q, --quiet".
std::string OptionLabel(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    const bool hasShort = !names.empty();
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    std::string label = hasShort ? "" : "    ";
    for (std::size_t i = 0; i < names.size(); ++i) label += (i == 0 ? "" : ", ") + names[i];
    if (option.get_type_size() != 0 && !option.get_type_name().empty()) label += " " + option.get_type_name();
    return label;
}

}  // namespace

std::string HelpTable(const std::vector<Row>& rows) {
    std::size_t widest = 0;
    for (const auto& [label, description] : rows) widest = std::max(widest, label.size());
    const std::size_t column = std::min(kWidestLabel, 2 + widest + 2);
    std::string out;
    for (const auto& [label, description] : rows) {
        std::string line = "  " + label;
        if (line.size() + 2 > column) {
            out += line + '\n';
            line.clear();
        }
        line.resize(column, ' ');
        out += line + WrapText(description, column) + '\n';
    }
    return out;
}

std::string WrapText(const std::string& text, std::size_t indent, std::size_t width) {
    const std::size_t room = width > indent + 1 ? width - indent : 1;
    std::string out;
    std::size_t paragraphStart = 0;
    // Line breaks in the text are kept; each of its lines is wrapped.
    while (paragraphStart <= text.size()) {
        std::size_t paragraphEnd = text.find('\n', paragraphStart);
        if (paragraphEnd == std::string::npos) paragraphEnd = text.size();
        if (paragraphStart > 0) out += '\n' + std::string(indent, ' ');
        std::size_t used = 0;
        std::size_t at = paragraphStart;
        while (at < paragraphEnd) {
            const std::size_t wordStart = text.find_first_not_of(' ', at);
            if (wordStart == std::string::npos || wordStart >= paragraphEnd) break;
            std::size_t wordEnd = text.find(' ', wordStart);
            if (wordEnd == std::string::npos || wordEnd > paragraphEnd) wordEnd = paragraphEnd;
            const std::size_t length = wordEnd - wordStart;
            if (used > 0 && used + 1 + length > room) {
                out += '\n' + std::string(indent, ' ');
                used = 0;
            } else if (used > 0) {
                out += ' ';
                ++used;
            }
            out.append(text, wordStart, length);
            used += length;
            at = wordEnd;
        }
        paragraphStart = paragraphEnd + 1;
    }
    return out;
}

std::string HelpLayout::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const {
    const std::vector<const CLI::App*> subcommands =
        app->get_subcommands([](const CLI::App* sub) { return !sub->get_disabled() && !sub->get_name().empty(); });
    const std::vector<const CLI::Option*> positionals =
        app->get_options([](const CLI::Option* option) { return option->get_positional(); });
    std::vector<const CLI::Option*> options =
        app->get_options([](const CLI::Option* option) { return option->nonpositional(); });
    // --help and --version come last, as in every Unix command's help.
    std::stable_partition(options.begin(), options.end(), [app](const CLI::Option* option) {
        return option != app->get_help_ptr() && option != app->get_version_ptr();
    });

    std::string usage = "Usage: " + name;
    if (!subcommands.empty()) usage += " SUBCOMMAND";
    if (!options.empty()) usage += " [OPTION]...";
    for (const CLI::Option* positional : positionals) {
        const std::string& shown = positional->get_name();
        usage += " " + (positional->get_required() ? shown : "[" + shown + "]") +
                 (positional->get_expected_max() > 1 ? "..." : "");
    }
    std::string out = WrapText(usage, 7) + '\n';
    if (!app->get_description().empty()) out += WrapText(app->get_description(), 0) + '\n';
    for (const CLI::Option* positional : positionals)
        if (!positional->get_description().empty()) out += '\n' + WrapText(positional->get_description(), 0) + '\n';

    if (!subcommands.empty()) {
        std::vector<Row> rows;
        for (const CLI::App* sub : subcommands) rows.emplace_back(sub->get_name(), sub->get_description());
        out += "\nSubcommands:\n" + HelpTable(rows);
    }
    if (!options.empty()) {
        std::vector<Row> rows;
        for (const CLI::Option* option : options) rows.emplace_back(OptionLabel(*option), option->get_description());
        out += "\nOptions:\n" + HelpTable(rows);
    }
    // The footer is laid out by whoever wrote it (the exit status table).
    if (!app->get_footer().empty()) out += '\n' + app->get_footer() + '\n';
    return out;
}

}  // namespace totalword::cli
