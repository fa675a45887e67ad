// The OpenDocument package: a zip whose first entry is the mimetype, stored
// uncompressed with no extra field, so that readers can recognise the file
// by its first bytes. libzip writes local headers with the sizes filled in
// (no data descriptors), which some office suites insist on.
#include <libdeflate.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "writers/odf_package.h"
#include "writers/spilling_text.h"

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

// A compressed entry's general purpose bits for the level, as libzip's
// deflate writes them (bits 1 and 2: 2 for the fastest levels).
constexpr zip_uint16_t kDeflateLevelBits = kDeflateLevel < 3 ? 2 << 1 : kDeflateLevel > 7 ? 1 << 1 : 0;
constexpr zip_uint16_t kDeflateLevelMask = 3 << 1;

// What every entry says of its file: a regular file of mode kEntryMode, made
// on Unix.
void describeEntry(zip_file_attributes_t& attributes, bool compressed) {
    zip_file_attributes_init(&attributes);
    attributes.valid = ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
    attributes.host_system = ZIP_OPSYS_UNIX;
    attributes.external_file_attributes = static_cast<zip_uint32_t>(S_IFREG | kEntryMode) << 16;
    if (compressed) {
        attributes.valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes.general_purpose_bit_flags = kDeflateLevelBits;
        attributes.general_purpose_bit_mask = kDeflateLevelMask;
    }
}

// The libdeflate compressor of the thread, made at its first package and
// kept for the next: a batch's documents would otherwise each set one up
// (zlib's stream allocates and clears some 270 KB for every entry). A
// compressor is state that one call at a time may use, so each thread has
// its own and threads converting side by side (-j N) never share one.
libdeflate_compressor* threadCompressor() {
    thread_local const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(static_cast<int>(kDeflateLevel)), libdeflate_free_compressor);
    return compressor.get();
}

// An entry's data for libzip, read through a source of ours: what every
// such source answers (its commands, its entry's attributes, its error) is
// here; a part says how it is read and what its stat holds.
class PartSource {
public:
    PartSource() { zip_error_init(&error_); }
    virtual ~PartSource() { zip_error_fini(&error_); }
    PartSource(const PartSource&) = delete;
    PartSource& operator=(const PartSource&) = delete;
    zip_source_t* source(zip_t* archive) { return zip_source_function(archive, &PartSource::Call, this); }

protected:
    // Up to length bytes from readAt_ on into data; how many, or -1 with
    // error_ set.
    virtual zip_int64_t read(void* data, zip_uint64_t length) = 0;
    virtual void describe(zip_stat_t& stat) const = 0;
    virtual bool compressed() const = 0;

    zip_uint64_t readAt_ = 0;
    zip_error_t error_;

private:
    static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<PartSource*>(self)->call(data, length, command);
    }
    zip_int64_t call(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                      ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
            case ZIP_SOURCE_OPEN:
                readAt_ = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return read(data, length);
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                describe(*stat);
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
                if (length < sizeof(zip_file_attributes_t)) {
                    zip_error_set(&error_, ZIP_ER_INVAL, 0);
                    return -1;
                }
                describeEntry(*static_cast<zip_file_attributes_t*>(data), compressed());
                return sizeof(zip_file_attributes_t);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:  // the caller owns this object
                return 0;
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// An entry's data deflated whole in memory by libdeflate and handed to
// libzip as compressed data (its method, size and CRC in its stat, as
// libzip asks of a source whose data is compressed), which libzip stores as
// it is. libdeflate compresses only whole buffers, so a part too large to
// be held in memory goes through libzip's own deflate instead.
class DeflatedPart final : public PartSource {
public:
    bool deflate(std::string_view data) {
        libdeflate_compressor* compressor = threadCompressor();
        if (compressor == nullptr) return false;
        compressed_.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
        const std::size_t made =
            libdeflate_deflate_compress(compressor, data.data(), data.size(), compressed_.data(), compressed_.size());
        if (made == 0) return false;
        compressed_.resize(made);
        size_ = data.size();
        crc_ = libdeflate_crc32(0, data.data(), data.size());
        return true;
    }

private:
    zip_int64_t read(void* data, zip_uint64_t length) override {
        const std::size_t left = compressed_.size() - readAt_;
        const auto take = static_cast<std::size_t>(std::min<zip_uint64_t>(length, left));
        std::memcpy(data, compressed_.data() + readAt_, take);
        readAt_ += take;
        return static_cast<zip_int64_t>(take);
    }
    void describe(zip_stat_t& stat) const override {
        stat.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        stat.size = size_;
        stat.comp_size = compressed_.size();
        stat.comp_method = ZIP_CM_DEFLATE;
        stat.crc = crc_;
    }
    bool compressed() const override { return true; }

    std::vector<char> compressed_;
    zip_uint64_t size_ = 0;
    zip_uint32_t crc_ = 0;
};

// The content that did not stay in memory, read from its file for libzip to
// deflate.
class SpilledPart final : public PartSource {
public:
    explicit SpilledPart(const SpillingText& text) : text_(text) {}

private:
    zip_int64_t read(void* data, zip_uint64_t length) override {
        const std::int64_t got = text_.readAt(readAt_, data, static_cast<std::size_t>(length));
        if (got < 0) {
            zip_error_set(&error_, ZIP_ER_READ, errno);
            return -1;
        }
        readAt_ += static_cast<zip_uint64_t>(got);
        return got;
    }
    void describe(zip_stat_t& stat) const override {
        stat.valid = ZIP_STAT_SIZE;
        stat.size = text_.size();
    }
    bool compressed() const override { return false; }

    const SpillingText& text_;
};

// The archive as libzip writes it: a source over text kept in memory up to
// a bound and in an unnamed file past it (SpillingText), so that the
// package never has a name while it is made and a run that is interrupted
// leaves nothing behind (libzip's own file source writes a named temporary
// file beside a named target). The archive is new: it is written once,
// with the seeks back that fill in each entry's sizes.
class UnnamedArchive {
public:
    explicit UnnamedArchive(SpillingText& text) : text_(text) { zip_error_init(&error_); }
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
        const zip_int64_t to = zip_source_seek_compute_offset(position, text_.size(), data, length, &error_);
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
                text_.clear();
                writeAt_ = 0;
                return 0;
            case ZIP_SOURCE_WRITE:
                if (!text_.writeAt(writeAt_, std::string_view(static_cast<const char*>(data), length)))
                    return failed(ZIP_ER_WRITE, errno);
                writeAt_ += length;
                return static_cast<zip_int64_t>(length);
            case ZIP_SOURCE_SEEK_WRITE:
                return seek(writeAt_, data, length);
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(writeAt_);
            case ZIP_SOURCE_OPEN:
                readAt_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const std::int64_t got = text_.readAt(readAt_, data, static_cast<std::size_t>(length));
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
            case ZIP_SOURCE_ROLLBACK_WRITE:  // the caller drops the text
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_FREE:  // the caller owns this object and the text
                return 0;
            default:
                return failed(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    SpillingText& text_;
    zip_uint64_t writeAt_ = 0;
    zip_uint64_t readAt_ = 0;
    zip_error_t error_;
};

}  // namespace

bool writeOdfPackage(std::string_view manifest, const SpillingText& content, std::string_view styles,
                     std::string_view meta, std::ostream& out, std::string& error) {
    SpillingText package("the OpenDocument package");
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
    // The parts in memory are deflated by libdeflate, the content kept in a
    // file by libzip as it reads it.
    DeflatedPart deflatedManifest, deflatedContent, deflatedStyles, deflatedMeta;
    SpilledPart spilledContent(content);
    auto deflated = [archive](DeflatedPart& part, std::string_view data) {
        return part.deflate(data) ? part.source(archive) : nullptr;
    };
    // Each source is made only when it is added (add() frees one it cannot add).
    auto contentSource = [&] {
        return content.inMemory() ? deflated(deflatedContent, content.memory()) : spilledContent.source(archive);
    };
    const bool added =
        add("mimetype", zip_source_buffer(archive, kMimeType, sizeof kMimeType - 1, 0), true) &&
        add("META-INF/manifest.xml", deflated(deflatedManifest, manifest), false) &&
        add("content.xml", contentSource(), false) && add("styles.xml", deflated(deflatedStyles, styles), false) &&
        add("meta.xml", deflated(deflatedMeta, meta), false);
    if (!added || zip_close(archive) != 0) {
        error = std::string("cannot make the OpenDocument package: ") + zip_strerror(archive);
        if (!package.error().empty()) error += " (" + package.error() + ")";
        zip_discard(archive);
        return false;
    }
    const bool copied = package.forEachBlock([&out](std::string_view block) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        return static_cast<bool>(out);
    });
    if (!copied) {
        error = "cannot read back the OpenDocument package";
        return false;
    }
    return true;
}

}  // namespace totalword::writers
