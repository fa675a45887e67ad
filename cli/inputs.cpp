#include "cli/inputs.h"

#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "cli/convert.h"

namespace totalword::cli {

namespace {

namespace fs = std::filesystem;

// The part of a path that is kept below the output folder: a relative path
// that stays inside the current folder keeps its folders; any other keeps
// only its last name.
fs::path KeptPart(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    if (normal.is_relative() && !normal.empty() && *normal.begin() != "..") return normal;
    fs::path name = normal.filename();
    if (name.empty()) name = normal.parent_path().filename();
    return name;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

namespace {

constexpr std::uint64_t kLargestDocument = 0xFFFFFFF0u;

const char* TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// An unlinked file in the temporary folder, open for reading and writing.
int AnonymousFile(std::string& error) {
#ifdef O_TMPFILE
    const int fd = ::open(TemporaryFolder(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = std::string(TemporaryFolder()) + "/totalword-input-XXXXXX";
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made < 0) {
        error = std::string("cannot keep a copy of the input in ") + TemporaryFolder() + ": " + std::strerror(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return made;
}

// Copies everything from `from` to `to`; the size copied in `copied`.
bool CopyAll(int from, int to, std::uint64_t& copied, std::string& error) {
    std::vector<char> block(1 << 16);
    copied = 0;
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                error = std::string("cannot keep a copy of the input: ") + std::strerror(errno);
                return false;
            }
            done += put;
        }
        copied += static_cast<std::uint64_t>(got);
        if (copied > kLargestDocument) {
            error = "too large: the filter reads files of less than 4 GiB";
            return false;
        }
    }
}

}  // namespace

std::unique_ptr<InputDocument> InputDocument::open(const std::string& path, std::string& error) {
    int fd = STDIN_FILENO;
    bool opened = false;
    if (path != "-") {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            error = code == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(code);
            return nullptr;
        }
        opened = true;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        if (opened) ::close(fd);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        if (opened) ::close(fd);
        error = "is a directory, not a document";
        return nullptr;
    }
    // A regular file of some bytes is read where it is. Anything else (and
    // a file that says it is empty, as the files of /proc do) is copied
    // first: the filter seeks, and it must see every byte there is.
    // Standard input is copied too: it is read from where it stands.
    if (opened && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<std::uint64_t>(info.st_size) > kLargestDocument) {
            ::close(fd);
            error = "too large: the filter reads files of less than 4 GiB";
            return nullptr;
        }
        return std::unique_ptr<InputDocument>(new InputDocument(fd, static_cast<std::uint64_t>(info.st_size)));
    }
    const int copy = AnonymousFile(error);
    if (copy < 0) {
        if (opened) ::close(fd);
        return nullptr;
    }
    std::uint64_t copied = 0;
    const bool ok = CopyAll(fd, copy, copied, error);
    if (opened) ::close(fd);
    if (!ok) {
        ::close(copy);
        return nullptr;
    }
    return std::unique_ptr<InputDocument>(new InputDocument(copy, copied));
}

InputDocument::InputDocument(int fd, std::uint64_t size)
    : fd_(fd), size_(size), host_(std::make_unique<host::FdHostFile>(fd)), checked_{{nullptr, &Read, nullptr, &Seek, &Tell}, this} {
    static_assert(std::is_standard_layout_v<CheckedFile>);
    static_assert(offsetof(CheckedFile, record) == 0);
    for (Block& block : blocks_) block.bytes = std::make_unique<std::uint8_t[]>(kBlockBytes);
}

InputDocument::~InputDocument() {
    host_.reset();
    ::close(fd_);
}

const InputDocument::Block* InputDocument::blockAt(std::uint64_t start) {
    Block* oldest = &blocks_[0];
    for (Block& block : blocks_) {
        if (block.start == start) {
            block.used = ++clock_;
            return &block;
        }
        if (block.used < oldest->used) oldest = &block;
    }
    HostFile* inner = host_->get();
    std::uint32_t count = 0;
    errno = 0;
    if (inner->seek(inner, 0, static_cast<std::uint32_t>(start)) != 0 ||
        inner->read(inner, oldest->bytes.get(), kBlockBytes, &count) != 0) {
        if (failedReads_++ == 0) readErrno_ = errno;
        oldest->start = UINT64_MAX;
        oldest->used = 0;
        return nullptr;
    }
    oldest->start = start;
    oldest->length = count;
    oldest->used = ++clock_;
    return oldest;
}

std::uint32_t InputDocument::Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count) {
    InputDocument& self = *reinterpret_cast<CheckedFile*>(file)->owner;
    auto* out = static_cast<std::uint8_t*>(dest);
    std::uint32_t delivered = 0;
    while (delivered < size && self.position_ < self.size_) {
        const std::uint64_t start = self.position_ - self.position_ % kBlockBytes;
        const Block* block = self.blockAt(start);
        if (block == nullptr) {
            if (delivered == 0) return 1;  // the failure: nothing delivered
            break;                         // the next read meets it again
        }
        const auto within = static_cast<std::uint32_t>(self.position_ - start);
        if (within >= block->length) break;  // the file ends before its size said
        const std::uint32_t take = std::min(size - delivered, block->length - within);
        std::memcpy(out + delivered, block->bytes.get() + within, take);
        delivered += take;
        self.position_ += take;
    }
    *count = delivered;
    return 0;
}

std::uint32_t InputDocument::Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset) {
    InputDocument& self = *reinterpret_cast<CheckedFile*>(file)->owner;
    if (origin == 0) {
        self.position_ = offset;
        return 0;
    }
    if (origin == 2) {
        const std::int64_t position = static_cast<std::int64_t>(self.size_) + static_cast<std::int32_t>(offset);
        if (position < 0) return 1;
        self.position_ = static_cast<std::uint64_t>(position);
        return 0;
    }
    return 1;
}

std::uint32_t InputDocument::Tell(HostFile* file, std::uint32_t* position) {
    const InputDocument& self = *reinterpret_cast<CheckedFile*>(file)->owner;
    if (self.position_ > UINT32_MAX) return 1;
    *position = static_cast<std::uint32_t>(self.position_);
    return 0;
}

bool InputDocument::scanLayoutArea(DocumentFacts& facts, std::string& error) {
    LayoutAreaScanner scanner;
    std::uint64_t at = 0;
    while (!scanner.done()) {
        const std::span<std::uint8_t> space = scanner.space();
        const ssize_t got = ::pread(fd_, space.data(), space.size(), static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        scanner.commit(static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    scanner.finish(facts);
    facts.bytes = size_;
    return true;
}

bool InputDocument::readsSucceeded(std::string& error) const {
    if (failedReads_ == 0) return true;
    error = "cannot read: " + std::string(readErrno_ != 0 ? std::strerror(readErrno_) : "a read of the file failed") +
            " (the document was not read to its end)";
    return false;
}

bool ReadPathList(const std::string& listPath, bool nulSeparated, std::vector<std::string>& paths,
                  std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (listPath != "-") {
        if (IsDirectory(listPath)) {
            error = "is a directory, not a list of paths";
            return false;
        }
        file.open(listPath, std::ios::binary);
        if (!file) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line, nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t\v\f") == std::string::npos) continue;
        }
        if (line.empty()) continue;
        paths.push_back(line);
    }
    if (in->bad()) {
        error = "cannot read the list of paths";
        return false;
    }
    return true;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ExpandInput(const std::string& path, const std::string& skipFolder, std::vector<NamedInput>& out,
                 std::string& error) {
    if (!IsDirectory(path)) {
        out.push_back({path, path == "-" ? std::string("stdin") : KeptPart(path).string()});
        return true;
    }
    const fs::path root(path);
    const fs::path kept = KeptPart(root);
    std::vector<NamedInput> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) {
        error = "cannot read the folder: " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            error = "cannot read the folder: " + ec.message();
            return false;
        }
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        const bool folder = it->is_directory(ec);
        if (!name.empty() && name.front() == '.') {
            if (folder) it.disable_recursion_pending();
            continue;
        }
        if (folder) {
            if (!skipFolder.empty() && SameFile(entry, skipFolder)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        const fs::path below = entry.lexically_relative(root);
        found.push_back({entry.string(), (kept / below).lexically_normal().string(), true, below.string()});
    }
    std::sort(found.begin(), found.end(), [](const NamedInput& a, const NamedInput& b) { return a.path < b.path; });
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension) {
    fs::path kept(relative);
    kept.replace_extension(extension);
    return (fs::path(outDir) / kept).string();
}

}  // namespace totalword::cli
