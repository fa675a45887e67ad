// Small synthetic TotalWord documents that between them reach every kind of
// line and record: layout areas, layout switches in several windows, dot
// lines, bracketed sequences, attributes, tab lists of 30 stops and more,
// hidden markers. Shared by the seed corpus and the robustness tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace totalword::robustness {

// A layout record: number, the codes line, the keywords line.
// Binary noise: size bytes from a linear congruential generator.
inline std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

inline std::string Record(int number, const std::string& codes, const std::string& keywords, const std::string& tag = ";MR") {
    char head[16];
    std::snprintf(head, sizeof head, "LYT %03d", number);
    return std::string(head) + tag + codes + "\r" + keywords + "\r\n";
}

inline std::string Area(const std::string& records) {
    return "..LYT ++\r\n+++LIFETREE\r\n" + records + "\x1a";
}

inline std::vector<std::string> SyntheticDocuments() {
    std::vector<std::string> docs;
    const std::string layouts = Record(1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;TS12;") +
                                Record(2, "#00;\\05;/40;<20;!28;,30;", "FJf;BL12;FDt;") +
                                Record(3, "@32;+0A", "TS10.5;RP0.5;");
    docs.push_back("");
    docs.push_back("A");
    docs.push_back("\x14");
    docs.push_back("..");
    docs.push_back("Plain text\nwith a second line\x14\r\nNext paragraph\x14\r\n\n\nAfter two empty lines");
    docs.push_back("Hello world\x14\r\nSecond \x12" "bold\x12 and tab\there.\x14\r\n"
                   "..LAYOUT002\r\n  Indented in layout 2.\x14\r\n"
                   "..PAGE\r\nAfter the page break\x14\r\n"
                   "..HEAD1ER\r\nHeader text\x14\r\n"
                   "..foot2oc\r\nFooter\x14\r\n"
                   "...12345678rest\x14\r\n"
                   "\x08\x05\x02\x0c\x05\x08" "Font 12\x14\r\n"
                   "\t\x08\x04\x03\x08Hanging\x14\r\n"
                   "\x1c\x1d\x1f\x18\x19\x18" "attrs\x14\r\n" +
                   Area(layouts));
    docs.push_back("..TWFMT 003\r\n   three blanks\x14\r\n..LAYOUT001\r\nback to one\n\n..LYT x\r\n" + Area(layouts));
    docs.push_back(std::string("Specials \x00\x16\x07\x01\x0d typed?\x14\r\n..X typed text\r plain\x14\r\n", 48) + Area(layouts));
    // Layout windows beyond the first 200 numbers, and restores across them.
    std::string many;
    for (int n : {1, 5, 199, 200, 201, 250, 399, 401, 450, 600, 799, 801, 996}) {
        many += Record(n, "#0" + std::to_string(n % 10) + ";+1" + std::to_string(n % 10) + ";", "LD" + std::to_string(n % 9 + 1) + ";");
    }
    many += Record(997, "#09;", "");
    docs.push_back("one\x14\r\n..LAYOUT250\r\ntwo\x14\r\n..LAYOUT450\r\nthree\x14\r\n..LAYOUT005\r\nfour\x14\r\n"
                   "..LAYOUT996\r\nfive\x14\r\n..LAYOUT801\r\nsix\x14\r\n..LAYOUT000\r\nseven\x14\r\n" +
                   Area(many));
    // Thirty tab stops and more.
    std::string stops;
    for (int i = 0; i < 34; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "+%02X;", i + 1);
        stops += code;
    }
    docs.push_back("\t\t\t\x08\x04\x03\x08tabs\x14\r\n" + Area(Record(1, stops, "TS9;")));
    docs.push_back("a\x14\r\n" + Area(Record(1, stops.substr(0, 120) + "#05;", "LD0;BL;")));
    // Markers that hide or break: four plus signs, records after another L.
    docs.push_back("text\x14\r\n..LYT ++\r\n++++LIFETREE\r\nLYT 001;MR#05;\rFJt;\r\n");
    docs.push_back("x\x14\r\n+++LIFETREE\r\nLLYT 001;MR#05;\r\r\nLYT 002;LU\r\r\n LYT 003;MR/10;\rRP19.99;\r\n");
    docs.push_back("\x08\x04\x08XY\x08Z\x08\x05\x02");
    docs.push_back("..LAYOUT\xff\xfe\x80\r\n..LAYOUT-12\r\n");
    // Lines and records that straddle the 2048-byte windows of the input.
    std::string straddle(2044 - 3, 'x');
    straddle += "\x14\r\n..LAYOUT002 crossing\r\n";
    straddle += std::string(4094 - straddle.size() - 24, 'y');
    straddle += "\x14\r\n..LYT ++\r\n+++LIFETREE\r\n";
    docs.push_back(straddle + Record(1, "#05;+14;", "LD6;") + Record(2, "\\0A;/46;.1E;", "FJt;TS11;") + "\x1a");
    return docs;
}

// The host scripts every seed document is read under (flags and steps as
// read_harness.h describes them).
struct SeedScript {
    std::uint8_t flags;
    std::vector<std::uint8_t> steps;
};

inline std::vector<SeedScript> SeedScripts() {
    return {
        {0x00, {}},                                                      // read through, never stop
        {0x01, {}},                                                      // one chunk per break
        {0x03, {}},                                                      // the same, against a second read size
        {0x15, {0x01, 0x00, 0x05, 0x00, 0x00, 0x02, 0x06, 0x00, 0x0a}},  // saves and restores, 133-byte reads
        {0x05, {0x07, 0x00, 0x03, 0x01, 0x00, 0x02}},                    // host faults, 1-byte reads
        {0x02, {0xf1, 0x10, 0x21, 0x00, 0xf2}},                          // stops further into the chunk
    };
}

}  // namespace totalword::robustness
