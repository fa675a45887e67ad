// Reading the HTML page's print rules back: the page rules of headers and
// footers come in style sheet links with data URLs; these helpers decode
// them and read the lines of a margin box as the printed page shows them.
#pragma once

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace totalword::testing::html {

// The style sheets of the page's data URL links, decoded, one after another.
inline std::string PrintRules(const std::string& html) {
    static const std::regex link("<link rel=\"stylesheet\" href=\"data:text/css;charset=utf-8,([^\"]*)\">");
    std::string rules;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string encoded = (*it)[1];
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%' && i + 2 < encoded.size()) {
                rules += static_cast<char>(std::strtol(encoded.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                rules += encoded[i];
            }
        }
    }
    return rules;
}

// One printed line of a margin box: where its text starts (points from the
// paper's left edge, the face's column being 0.6 em, a fine space a twelfth
// of one) and the text, CSS escapes left as written.
struct PrintedLine {
    double start = 0;
    std::string text;
};

// The lines of the header (top) or footer of a named page side such as
// "furniture1:right"; empty when it has none.
inline std::vector<PrintedLine> PrintedLines(const std::string& html, const std::string& side, bool top,
                                            double fontSize = 12) {
    const std::string rules = PrintRules(html);
    const std::regex rule("@page " + side + " \\{[^\n]* @" + (top ? "top" : "bottom") +
                          "-center \\{ content: \"((?:[^\"\\\\]|\\\\.)*)\"");
    std::smatch match;
    std::vector<PrintedLine> lines;
    if (!std::regex_search(rules, match, rule)) return lines;
    const std::string content = match[1];
    const double column = fontSize * 0.6;
    std::size_t at = 0;
    while (true) {
        std::size_t end = content.find("\\A ", at);
        std::string line = content.substr(at, end == std::string::npos ? std::string::npos : end - at);
        PrintedLine printed;
        std::size_t i = 0;
        for (;;) {
            if (i < line.size() && line[i] == ' ') {
                printed.start += column, ++i;
            } else if (line.compare(i, 4, "\\A0 ") == 0) {
                printed.start += column / 12, i += 4;
            } else {
                break;
            }
        }
        printed.text = line.substr(i);
        lines.push_back(printed);
        if (end == std::string::npos) break;
        at = end + 3;
    }
    return lines;
}

}  // namespace totalword::testing::html
