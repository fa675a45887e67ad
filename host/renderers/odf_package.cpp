// The OpenDocument package: a zip whose first entry is the mimetype, stored
// uncompressed with no extra field, so that readers can recognise the file
// by its first bytes. libzip writes local headers with the sizes filled in
// (no data descriptors), which some office suites insist on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/input_file.h"
#include "host/renderers/odf_package.h"

namespace totalword::renderers {

namespace {

constexpr char kMimeType[] = "application/vnd.oasis.opendocument.text";

// Every entry carries the same date, so that the same document gives the
// same bytes: 1980-01-01 00:00, the first date a zip entry can hold.
constexpr zip_uint16_t kEntryTime = 0;
constexpr zip_uint16_t kEntryDate = (1 << 5) | 1;
// ... and the same mode: libzip records a file's own mode, and a buffer's
// as this one.
constexpr mode_t kEntryMode = 0666;

// Copies the file fd from its start to out.
bool copyTo(int fd, std::ostream& out) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return static_cast<bool>(out);
        out.write(block.data(), got);
    }
}

}  // namespace

bool writeOdfPackage(std::string_view manifest, int content, std::string_view styles, std::string_view meta,
                     std::ostream& out, std::string& error) {
    // libzip writes an archive to a named file (its own temporary one beside
    // it, renamed at the end), so the package has a name in TMPDIR while it
    // is made; it is unlinked as soon as it is open for reading.
    std::string path = std::string(host::TemporaryFolder()) + "/totalword-package-XXXXXX";
    const int placeholder = ::mkostemp(path.data(), O_CLOEXEC);
    if (placeholder < 0) {
        error = std::string("cannot make the OpenDocument package in ") + host::TemporaryFolder() + ": " +
                std::strerror(errno);
        return false;
    }
    ::close(placeholder);
    int zipError = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_TRUNCATE, &zipError);
    if (archive == nullptr) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, zipError);
        error = std::string("cannot make the OpenDocument package: ") + zip_error_strerror(&reason);
        zip_error_fini(&reason);
        ::unlink(path.c_str());
        return false;
    }

    auto add = [archive](const char* name, zip_source_t* source, bool stored) {
        if (source == nullptr) return false;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        return zip_set_file_compression(archive, entry, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0 &&
               zip_file_set_dostime(archive, entry, kEntryTime, kEntryDate, 0) == 0;
    };
    auto buffer = [archive](std::string_view data) { return zip_source_buffer(archive, data.data(), data.size(), 0); };
    // The source closes its stream; the caller keeps its descriptor.
    auto contentSource = [archive, content]() -> zip_source_t* {
        // The copy shares the file's position, which libzip reads from. The
        // file has no name, so its mode shows only in the package.
        if (::lseek(content, 0, SEEK_SET) != 0 || ::fchmod(content, kEntryMode) != 0) return nullptr;
        const int copy = ::fcntl(content, F_DUPFD_CLOEXEC, 0);
        std::FILE* stream = copy < 0 ? nullptr : ::fdopen(copy, "rb");
        if (stream == nullptr) {
            if (copy >= 0) ::close(copy);
            return nullptr;
        }
        zip_source_t* source = zip_source_filep(archive, stream, 0, -1);
        if (source == nullptr) std::fclose(stream);
        return source;
    };
    const bool added = add("mimetype", buffer(std::string_view(kMimeType, sizeof kMimeType - 1)), true) &&
                       add("META-INF/manifest.xml", buffer(manifest), false) &&
                       add("content.xml", contentSource(), false) && add("styles.xml", buffer(styles), false) &&
                       add("meta.xml", buffer(meta), false);
    if (!added || zip_close(archive) != 0) {
        error = std::string("cannot make the OpenDocument package: ") + zip_strerror(archive);
        zip_discard(archive);
        ::unlink(path.c_str());
        return false;
    }

    const int package = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::unlink(path.c_str());
    const bool copied = package >= 0 && copyTo(package, out);
    if (package >= 0) ::close(package);
    if (!copied) error = "cannot read back the OpenDocument package";
    return copied;
}

}  // namespace totalword::renderers
