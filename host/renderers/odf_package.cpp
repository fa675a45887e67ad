// The OpenDocument package: a zip whose first entry is the mimetype, stored
// uncompressed with no extra field, so that readers can recognise the file
// by its first bytes. libzip writes local headers with the sizes filled in
// (no data descriptors), which some office suites insist on.
#include <zip.h>

#include <string>

#include "host/renderers/odf_package.h"

namespace totalword::renderers {

namespace {

constexpr char kMimeType[] = "application/vnd.oasis.opendocument.text";

// Every entry carries the same date, so that the same document gives the
// same bytes: 1980-01-01 00:00, the first date a zip entry can hold.
constexpr zip_uint16_t kEntryTime = 0;
constexpr zip_uint16_t kEntryDate = (1 << 5) | 1;

std::string zipMessage(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

std::optional<std::string> zipOdfPackage(std::string_view manifest, std::string_view content, std::string_view styles,
                                         std::string_view meta, std::string& error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (buffer == nullptr) {
        error = "cannot make the OpenDocument package: " + zipMessage(&zipError);
        zip_error_fini(&zipError);
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zipError);
    if (archive == nullptr) {
        error = "cannot make the OpenDocument package: " + zipMessage(&zipError);
        zip_error_fini(&zipError);
        zip_source_free(buffer);
        return std::nullopt;
    }
    zip_error_fini(&zipError);
    zip_source_keep(buffer);  // the archive's bytes are read back from it after closing

    auto add = [archive](const char* name, std::string_view data, bool stored) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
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
    const bool added = add("mimetype", std::string_view(kMimeType, sizeof kMimeType - 1), true) &&
                       add("META-INF/manifest.xml", manifest, false) && add("content.xml", content, false) &&
                       add("styles.xml", styles, false) && add("meta.xml", meta, false);
    if (!added) {
        error = std::string("cannot make the OpenDocument package: ") + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }
    if (zip_close(archive) != 0) {
        error = std::string("cannot make the OpenDocument package: ") + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }

    std::string bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool opened = zip_source_open(buffer) == 0;
    bool read = opened && zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(stat.size));
        read = zip_source_read(buffer, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
    }
    if (!read) error = "cannot read back the OpenDocument package: " + zipMessage(zip_source_error(buffer));
    if (opened) zip_source_close(buffer);
    zip_source_free(buffer);
    if (!read) return std::nullopt;
    return bytes;
}

}  // namespace totalword::renderers
