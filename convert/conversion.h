// The one conversion path: a document, read through the filter and the
// reader, into one output of the format table, and a whole job (the input
// opened, the output checked not to be the input, written atomically and
// committed). The totalword command, the conversion library
// (libtotalword-convert.so, convert.h) and through it the Python package are
// built on it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "io/atomic_output.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/input_file.h"
#include "host/listener.h"
#include "host/module.h"
#include "reader/outline.h"
#include "reader/reader.h"
#include "writers/formats.h"

namespace totalword::convert {

// The widths the text output wraps at (columns), as the command's --width
// takes them; 0 is no wrapping, a line per paragraph. Narrower than 20
// columns leaves an indented paragraph no room for a word.
inline constexpr unsigned kNarrowestWidth = 20;
inline constexpr unsigned kWidestWidth = 1000;

// What one conversion is made with.
struct Settings {
    const writers::OutputFormat* format = &writers::OutputFormats().front();
    reader::ReadingOptions reading;
    writers::WritingOptions writing;  // its title is the one ConvertDocument is given
    bool chunkPerParagraph = false;  // where the format lets the user choose
};

// The document a conversion reads: a file opened by the host, or bytes in
// memory. It must outlive the conversion.
class Source {
public:
    Source(host::InputFile& input) : file_(input), input_(&input) {}
    Source(host::MemoryHostFile& memory) : file_(memory) {}

    const host::DocumentFile& file() const { return file_; }
    // The file read, where it is one (a document in memory is none).
    const host::InputFile* input() const { return input_; }
    std::uint64_t size() const { return file_.size; }
    // Why a read failed (memory never fails a read of itself).
    std::string readFailure() const;

private:
    host::DocumentFile file_;
    const host::InputFile* input_ = nullptr;
};

// The name a code page is asked for by turned into iconv's: "437" is taken
// as "CP437"; every other name goes to iconv as it is.
std::string CodePageName(const std::string& name);

// Reads the document to its end (or until out, when given, fails) into
// output and completes it; the facts whatever happened. False with a
// one-line reason.
bool ReadDocument(const host::Entries& entries, Source& source, host::Output& output, host::ChunkPolicy chunks,
                  const std::ostream* out, host::DocumentFacts& facts, std::string& error);

// Reads the document into the output of settings.format, written to out as
// it is made. False with a one-line reason.
bool ConvertDocument(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                     std::ostream& out, host::DocumentFacts& facts, std::string& error);

// Reads the document for its facts and its outline only (info), in one pass
// that never stops at a paragraph break it can read on past.
bool InspectDocument(const host::Entries& entries, Source& source, const reader::ReadingOptions& reading,
                     host::DocumentFacts& facts, reader::DocumentOutline& outline, std::string& error);

// The reason ConvertInto gives when it keeps only TotalWord documents.
inline constexpr std::string_view kNotTotalWord = "does not look like a TotalWord document";

// Converts into output, opened already, and completes it: committed when
// the conversion succeeded (outputBytes then says how much was written),
// else abandoned, the target as before. With onlyTotalWord, a file that
// does not look like a TotalWord document is a failure too (kNotTotalWord).
// A failed write is the reason whatever else went wrong after it.
bool ConvertInto(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                 io::StreamedOutput& output, host::DocumentFacts& facts, std::uint64_t& outputBytes,
                 std::string& error, bool onlyTotalWord = false);

// Refuses an output at path that is the source's own file (the same device
// and inode, links followed): true when path is another file or none yet.
bool OutputIsNotInput(const Source& source, const std::string& path, std::string& error);

// A whole job into the file at path: refused when path is the input, else
// written atomically (ConvertInto) and committed.
bool ConvertToFile(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                   const std::string& path, host::DocumentFacts& facts, std::uint64_t& outputBytes, std::string& error,
                   bool onlyTotalWord = false);

}  // namespace totalword::convert
