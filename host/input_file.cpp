#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace totalword::host {

namespace {

// The filter's positions are 32-bit; a little room is left below the top.
constexpr std::uint64_t kLargestDocument = 0xFFFFFFF0u;

}  // namespace

namespace {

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

// Reads up to size bytes at offset, on through short reads; -1 on failure
// before any byte came.
ssize_t ReadAt(int fd, std::uint8_t* dest, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, dest + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done == 0 ? -1 : static_cast<ssize_t>(done);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error, io::HeldFolder* folder) {
    int fd = STDIN_FILENO;
    bool opened = false;
    if (path != "-") {
        std::string name;
        const int held = folder != nullptr ? folder->holdFolderOf(path, name) : -1;
        fd = held >= 0 ? ::openat(held, name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        // Walked whole without a held folder, or when the name failed in
        // it (the folder may have been replaced while held).
        if (fd < 0 && held >= 0) folder->drop();
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            error = code == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(code);
            errno = code;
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
        errno = EISDIR;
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
        std::unique_ptr<InputFile> input(new InputFile(fd, static_cast<std::uint64_t>(info.st_size)));
        input->identity_ = Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        return input;
    }
    const int copy = io::OpenAnonymousFile("a copy of the input", error);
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
    std::unique_ptr<InputFile> input(new InputFile(copy, copied));
    input->identity_ = Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return input;
}

InputFile::InputFile(int fd, std::uint64_t size)
    : fd_(fd), size_(size), record_{{nullptr, &Read, nullptr, &Seek, &Tell}, this} {
    // The filter hands back &record_.file; the record leads to the object.
    static_assert(std::is_standard_layout_v<Record>);
    static_assert(offsetof(Record, file) == 0);
}

InputFile::~InputFile() {
    ::close(fd_);
}

const InputFile::Block* InputFile::blockAt(std::uint64_t start) {
    Block* oldest = &blocks_[0];
    for (Block& block : blocks_) {
        if (block.start == start) {
            block.used = ++clock_;
            return &block;
        }
        if (block.used < oldest->used) oldest = &block;
    }
    // A block holds no more than the file has: a small document (most of a
    // batch) costs one small block, not four big ones. Left unset: a block
    // is read before any of its bytes are.
    const std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size_));
    if (!oldest->bytes) oldest->bytes.reset(new std::uint8_t[capacity]);  // not make_unique: that would zero it
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - start));
    const ssize_t got = ReadAt(fd_, oldest->bytes.get(), wanted, start);
    if (got < 0) {
        if (monitor_.stats().failedReads == 0) readErrno_ = errno;
        monitor_.readFailed();
        oldest->start = UINT64_MAX;
        oldest->used = 0;
        return nullptr;
    }
    oldest->start = start;
    oldest->length = static_cast<std::uint32_t>(got);
    oldest->used = ++clock_;
    return oldest;
}

std::uint32_t InputFile::deliver(std::uint8_t* out, std::uint32_t size, bool& failed) {
    std::uint32_t delivered = 0;
    failed = false;
    while (delivered < size && position_ < size_) {
        const std::uint64_t start = position_ - position_ % kBlockBytes;
        const Block* block = blockAt(start);
        if (block == nullptr) {
            failed = delivered == 0;  // else the next read meets it again
            break;
        }
        const auto within = static_cast<std::uint32_t>(position_ - start);
        if (within >= block->length) break;  // the file ends before its size said
        const std::uint32_t take = std::min(size - delivered, block->length - within);
        std::memcpy(out + delivered, block->bytes.get() + within, take);
        delivered += take;
        position_ += take;
    }
    return delivered;
}

std::uint32_t InputFile::Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count) {
    InputFile& self = From(file);
    HostFileOp op{HostFileOp::Kind::Read, size, 0, 0, 0};
    const std::uint64_t from = self.position_;
    bool failed = false;
    std::uint32_t delivered = 0;
    if (self.monitor_.beginRead()) {
        failed = true;
    } else {
        delivered = self.deliver(static_cast<std::uint8_t*>(dest), self.monitor_.readLimit(size), failed);
        // A watched read may end early; the file stands where it ended.
        delivered = self.monitor_.readCut(from, static_cast<const std::uint8_t*>(dest), delivered);
        self.position_ = from + delivered;
    }
    if (failed) {
        // A failed read is the end of the input to the filter.
        self.monitor_.readFailed(from);
        op.result = kHostFileFailure;
        self.monitor_.record(op);
        return kHostFileFailure;
    }
    *count = delivered;
    self.monitor_.delivered(delivered);
    self.monitor_.readDone(from, static_cast<const std::uint8_t*>(dest), delivered);
    if (self.progress_ != nullptr) {
        // The filter reads the file twice over: once looking for the layout
        // area at its end, once for the body; half the bytes delivered
        // grows evenly to about the file's size.
        self.deliveredTotal_ += delivered;
        self.progress_->store(self.deliveredTotal_ / 2, std::memory_order_relaxed);
    }
    op.answer = delivered;
    self.monitor_.record(op);
    return KP_OK;
}

std::uint32_t InputFile::Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset) {
    InputFile& self = From(file);
    HostFileOp op{HostFileOp::Kind::Seek, origin, offset, 0, kHostFileFailure};
    std::int64_t target = -1;
    if (origin == KP_SEEK_SET) {
        target = offset;
    } else if (origin == KP_SEEK_END) {
        target = static_cast<std::int64_t>(self.size_) + static_cast<std::int32_t>(offset);
    }
    if (!self.monitor_.beginSeek() && target >= 0) {
        self.position_ = static_cast<std::uint64_t>(target);
        op.result = KP_OK;
    }
    self.monitor_.record(op);
    return op.result;
}

std::uint32_t InputFile::Tell(HostFile* file, std::uint32_t* position) {
    InputFile& self = From(file);
    HostFileOp op{HostFileOp::Kind::Tell, 0, 0, 0, kHostFileFailure};
    if (!self.monitor_.beginTell() && self.position_ <= UINT32_MAX) {
        *position = static_cast<std::uint32_t>(self.position_);
        op.answer = *position;
        op.result = KP_OK;
    }
    self.monitor_.record(op);
    return op.result;
}

std::string InputFile::readFailure() const {
    if (monitor_.stats().failedReads == 0) return {};
    return "cannot read: " + std::string(readErrno_ != 0 ? std::strerror(readErrno_) : "a read of the file failed") +
           " (the document was not read to its end)";
}

}  // namespace totalword::host
