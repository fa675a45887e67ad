// The OpenDocument package: a zip whose first entry is the mimetype, stored
// uncompressed with no extra field, so that readers can recognise the file
// by its first bytes. libzip writes local headers with the sizes filled in
// (no data descriptors), which some office suites insist on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/input_file.h"
#include "writers/odf_package.h"

namespace totalword::writers {

namespace {

constexpr char kMimeType[] = "application/vnd.oasis.opendocument.text";

// Every entry carries the same date, so that the same document gives the
// same bytes: 1980-01-01 00:00, the first date a zip entry can hold.
constexpr zip_uint16_t kEntryTime = 0;
constexpr zip_uint16_t kEntryDate = (1 << 5) | 1;
// ... and the same mode: libzip records a file's own mode, and a buffer's
// as this one.
constexpr mode_t kEntryMode = 0666;
// The deflate level of the compressed entries. libzip's default is the
// best compression (9), which made zlib half of an odt run's time; level 1
// deflates content.xml about five times faster for a package about 16 %
// larger (12.7 MB against 10.9 MB for a 21 MB document).
constexpr zip_uint32_t kDeflateLevel = 1;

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

// The archive as libzip writes it: a source over an unnamed file, so that
// the package never has a name while it is made and a run that is
// interrupted leaves nothing behind (libzip's own file source writes a
// named temporary file beside a named target). The archive is new: it is
// written once, with the seeks back that fill in each entry's sizes.
class UnnamedArchive {
public:
    explicit UnnamedArchive(int fd) : fd_(fd) { zip_error_init(&error_); }
    ~UnnamedArchive() { zip_error_fini(&error_); }
    UnnamedArchive(const UnnamedArchive&) = delete;
    UnnamedArchive& operator=(const UnnamedArchive&) = delete;

    static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<UnnamedArchive*>(self)->call(data, length, command);
    }

private:
    zip_int64_t failed(int zipError, int systemError) {
        zip_error_set(&error_, zipError, systemError);
        return -1;
    }
    zip_int64_t seek(zip_uint64_t& position, void* data, zip_uint64_t length) {
        const zip_int64_t to = zip_source_seek_compute_offset(position, size_, data, length, &error_);
        if (to < 0) return -1;
        position = static_cast<zip_uint64_t>(to);
        return 0;
    }

    zip_int64_t call(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT:
                // Not there yet: zip_open_from_source makes a new archive.
                return failed(ZIP_ER_READ, ENOENT);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_BEGIN_WRITE:
                if (::ftruncate(fd_, 0) != 0) return failed(ZIP_ER_WRITE, errno);
                size_ = writeAt_ = 0;
                return 0;
            case ZIP_SOURCE_WRITE: {
                const auto* bytes = static_cast<const char*>(data);
                for (zip_uint64_t done = 0; done < length;) {
                    const ssize_t wrote = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(writeAt_ + done));
                    if (wrote < 0 && errno == EINTR) continue;
                    if (wrote < 0) return failed(ZIP_ER_WRITE, errno);
                    done += static_cast<zip_uint64_t>(wrote);
                }
                writeAt_ += length;
                size_ = std::max(size_, writeAt_);
                return static_cast<zip_int64_t>(length);
            }
            case ZIP_SOURCE_SEEK_WRITE:
                return seek(writeAt_, data, length);
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(writeAt_);
            case ZIP_SOURCE_OPEN:
                readAt_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t want = std::min(length, size_ - std::min(size_, readAt_));
                ssize_t got;
                do got = ::pread(fd_, data, want, static_cast<off_t>(readAt_));
                while (got < 0 && errno == EINTR);
                if (got < 0) return failed(ZIP_ER_READ, errno);
                readAt_ += static_cast<zip_uint64_t>(got);
                return got;
            }
            case ZIP_SOURCE_SEEK:
                return seek(readAt_, data, length);
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(readAt_);
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:  // the caller drops the file
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_FREE:  // the caller owns this object and the file
                return 0;
            default:
                return failed(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    int fd_;
    zip_uint64_t size_ = 0;
    zip_uint64_t writeAt_ = 0;
    zip_uint64_t readAt_ = 0;
    zip_error_t error_;
};

}  // namespace

bool writeOdfPackage(std::string_view manifest, int content, std::string_view styles, std::string_view meta,
                     std::ostream& out, std::string& error) {
    const int package = io::OpenAnonymousFile("the OpenDocument package", error);
    if (package < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{package};

    UnnamedArchive file(package);
    zip_error_t reason;
    zip_error_init(&reason);
    zip_source_t* target = zip_source_function_create(&UnnamedArchive::Call, &file, &reason);
    zip_t* archive = target == nullptr ? nullptr : zip_open_from_source(target, ZIP_CREATE | ZIP_EXCL, &reason);
    if (archive == nullptr) {
        error = std::string("cannot make the OpenDocument package: ") + zip_error_strerror(&reason);
        zip_error_fini(&reason);
        if (target != nullptr) zip_source_free(target);
        return false;
    }
    zip_error_fini(&reason);

    auto add = [archive](const char* name, zip_source_t* source, bool stored) {
        if (source == nullptr) return false;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        return zip_set_file_compression(archive, entry, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                        stored ? 0 : kDeflateLevel) == 0 &&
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
        return false;
    }
    if (!copyTo(package, out)) {
        error = "cannot read back the OpenDocument package";
        return false;
    }
    return true;
}

}  // namespace totalword::writers
