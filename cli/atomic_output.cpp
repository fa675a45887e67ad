#include "cli/atomic_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace totalword::cli {

namespace {

namespace fs = std::filesystem;

// The temporary files being written right now, for the signal handler. Each
// write takes a free slot; a slot is handed to the handler only once its
// path is complete.
constexpr std::size_t kSlots = 512;
constexpr std::size_t kPathRoom = 4096;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live temporary file
    char path[kPathRoom];
};
std::array<Slot, kSlots> gSlots;

int TakeSlot(const std::string& path) {
    if (path.size() >= kPathRoom) return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (gSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            gSlots[i].state.store(2);
            return static_cast<int>(i);
        }
    }
    return -1;  // more writes at once than slots: this one is not cleaned up on a signal
}

void ReleaseSlot(int slot) {
    if (slot >= 0) gSlots[static_cast<std::size_t>(slot)].state.store(0);
}

extern "C" void RemoveTemporaryFiles(int signal) {
    for (Slot& slot : gSlots) {
        if (slot.state.load() == 2) ::unlink(slot.path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string Reason(int error) {
    return std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

namespace {

// Where a write to path goes: in place (a target that is there and is not a
// regular file), or a temporary file beside the file a link points to.
// False with a reason for a directory.
bool ResolveTarget(const std::string& path, bool& inPlace, fs::path& target, std::string& error) {
    struct stat info {};
    inPlace = false;
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "cannot write " + path + ": it is a directory";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            inPlace = true;
            return true;
        }
    }
    // The rename replaces the file a link points to (which may not be there
    // yet), not the link.
    target = path;
    struct stat link {};
    for (int hops = 0; hops < 40 && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode); ++hops) {
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return true;
}

std::string TemporaryNameFor(const fs::path& target) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    return (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
}

}  // namespace

// The fixed-size buffer between the renderers' stream and the descriptor.
class StreamedOutput::Buffer final : public std::streambuf {
public:
    explicit Buffer(StreamedOutput& owner) : owner_(owner) { setp(bytes_, bytes_ + sizeof bytes_); }

    std::uint64_t written() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }

    // Hands the buffered bytes to the descriptor; false once a write failed.
    bool drain() {
        const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
        setp(bytes_, bytes_ + sizeof bytes_);
        if (owner_.failure_ != 0) return false;
        int failure = 0;
        if (!WriteAll(owner_.fd_, std::string_view(bytes_, count), failure)) {
            owner_.failure_ = failure;
            return false;
        }
        written_ += count;
        return true;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    StreamedOutput& owner_;
    std::uint64_t written_ = 0;
    char bytes_[1 << 16];
};

StreamedOutput::StreamedOutput() : buffer_(std::make_unique<Buffer>(*this)), stream_(buffer_.get()) {}

StreamedOutput::~StreamedOutput() {
    abandon();
}

bool StreamedOutput::openFile(const std::string& path, std::string& error) {
    path_ = path;
    bool inPlace = false;
    fs::path target;
    if (!ResolveTarget(path, inPlace, target, error)) return false;
    if (inPlace) {
        // A device or a named pipe cannot be replaced by a renamed file (and
        // /dev/null must not be): its bytes go straight to it.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            error = "cannot write " + path + ": " + Reason(errno);
            return false;
        }
        ownsFd_ = true;
        return true;
    }
    target_ = target.string();
    temp_ = TemporaryNameFor(target);
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + Reason(errno);
        return false;
    }
    ownsFd_ = true;
    temporary_ = true;
    slot_ = TakeSlot(temp_);
    return true;
}

void StreamedOutput::openStandardOutput() {
    path_.clear();
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
}

std::uint64_t StreamedOutput::bytesWritten() const {
    return buffer_->written();
}

std::string StreamedOutput::failureText() const {
    const std::string reason = Reason(failure_);
    return path_.empty() ? "cannot write to standard output: " + reason : "cannot write " + path_ + ": " + reason;
}

bool StreamedOutput::commit(std::string& error) {
    if (fd_ < 0) {
        error = "no output";
        return false;
    }
    stream_.flush();
    bool ok = failure_ == 0 && buffer_->drain();
    if (ok && temporary_) {
        // mkstemp makes the file private; the output gets the usual permissions.
        if (::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) ok = false, failure_ = errno;
        if (ok && ::fsync(fd_) != 0) ok = false, failure_ = errno;
    }
    if (ownsFd_) {
        if (::close(fd_) != 0 && ok) ok = false, failure_ = errno;
        ownsFd_ = false;
    }
    fd_ = -1;
    if (ok && temporary_ && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false, failure_ = errno;
    if (temporary_) {
        if (!ok) ::unlink(temp_.c_str());
        temporary_ = false;
        ReleaseSlot(slot_);
        slot_ = -1;
    }
    if (!ok) error = failureText();
    return ok;
}

void StreamedOutput::abandon() {
    if (ownsFd_) ::close(fd_);
    ownsFd_ = false;
    fd_ = -1;
    if (temporary_) {
        ::unlink(temp_.c_str());
        temporary_ = false;
        ReleaseSlot(slot_);
        slot_ = -1;
    }
}

void InstallTemporaryFileCleanup() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryFiles;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace totalword::cli
