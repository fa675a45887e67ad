#include "io/atomic_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace totalword::io {

namespace {

namespace fs = std::filesystem;

// The temporary files being written right now, for the signal handler. Each
// write takes a free slot; a slot is handed to the handler only once its
// path is complete.
constexpr std::size_t kSlots = 512;
constexpr std::size_t kPathRoom = 4096;
// Constant-initialised (every member has its initialiser), so the 2 MB are
// zero pages the program never touches until a slot is used: a slot left
// without one made the compiler fill the array at start, 512 page faults.
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live temporary file
    char path[kPathRoom]{};
};
constinit std::array<Slot, kSlots> gSlots;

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

}  // namespace

namespace {

// Where a write to path goes: in place (a target that is there and is not a
// regular file), or a temporary file beside the file a link points to.
// existingMode is the permission bits of a regular file already there, or
// -1. False with a reason for a directory. A path that is not there, or
// is a file, costs one lstat; only a link is followed further.
bool ResolveTarget(const std::string& path, bool& inPlace, fs::path& target, int& existingMode, std::string& error) {
    struct stat info {};
    inPlace = false;
    existingMode = -1;
    target = path;
    if (::lstat(path.c_str(), &info) != 0) return true;
    const bool link = S_ISLNK(info.st_mode);
    if (link && ::stat(path.c_str(), &info) != 0) info.st_mode = 0;  // a link to nothing (yet)
    if (S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (info.st_mode != 0 && !S_ISREG(info.st_mode)) {
        inPlace = true;
        return true;
    }
    // Set-user and set-group bits are not carried over to new content.
    if (info.st_mode != 0) existingMode = static_cast<int>(info.st_mode & 0777);
    // The rename replaces the file a link points to (which may not be there
    // yet), not the link.
    if (!link) return true;
    struct stat hop {};
    for (int hops = 0; hops < 40 && ::lstat(target.c_str(), &hop) == 0 && S_ISLNK(hop.st_mode); ++hops) {
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return true;
}

fs::path FolderOf(const fs::path& target) {
    fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A fresh name for a temporary file beside target: hidden, and telling
// whose part it is.
std::string TemporaryNameFor(const fs::path& target) {
    thread_local std::minstd_rand random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    // Built by appending: GCC 12 at -O3 misreads "." + std::string as an overlapping copy (-Wrestrict).
    std::string name(1, '.');
    name += target.filename().string();
    name += ".part-";
    name += suffix;
    return (FolderOf(target) / name).string();
}

// Creates a new temporary file beside target, open for writing, with the
// mode open(..., 0666) gives under the process's umask: the kernel applies
// the umask, so nothing here reads or changes it (the umask is one per
// process, and other workers create files and folders at the same time).
int CreateTemporaryFile(const fs::path& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryNameFor(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// An unnamed file in target's folder (O_TMPFILE), linked into place by
// LinkIntoPlace: a new output then costs its folder one name operation (the
// link) instead of two (create and rename), which is what workers writing
// into one folder wait for. -1 where the file system or the system lacks it.
// With folderFd, the file is made in that folder instead of target's.
#ifdef O_TMPFILE
// Linking an unnamed file needs its /proc/self/fd name where the kernel
// does not link it by its descriptor (LinkAs): without /proc, outputs are
// named temporary files.
bool UnnamedFilesLinkable() {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds;
}
// Readable too: a file that appears at the target meanwhile may need the
// bytes copied to it (StreamedOutput::placeAppeared).
constexpr int kUnnamedFlags = O_TMPFILE | O_RDWR | O_CLOEXEC;
#endif

int CreateUnnamedFile(const fs::path& target) {
#ifdef O_TMPFILE
    if (UnnamedFilesLinkable()) return ::open(FolderOf(target).c_str(), kUnnamedFlags, 0666);
#endif
    (void)target;
    return -1;
}

// In the folder held open as folderFd; the target's path is not needed (a
// batch makes one per document: no path object is made for it).
int CreateUnnamedFileIn(int folderFd, const std::string& target) {
#ifdef O_TMPFILE
    if (folderFd >= 0 && UnnamedFilesLinkable()) return ::openat(folderFd, ".", kUnnamedFlags, 0666);
#else
    (void)folderFd;
#endif
    return CreateUnnamedFile(target);
}

// Gives the unnamed file fd the name name, which must not be there. 0 or
// errno (EEXIST when it is). With folderFd, name is relative to that folder.
int LinkAs(int fd, const std::string& name, int folderFd = AT_FDCWD) {
#ifdef AT_EMPTY_PATH
    // Where the kernel lets this process (new kernels for a file it made,
    // older ones with CAP_DAC_READ_SEARCH), the file is named by its
    // descriptor, without the walk of /proc; elsewhere ENOENT says so once.
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return errno;
        byDescriptor.store(false, std::memory_order_relaxed);
    }
#endif
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives the unnamed file fd a name: target itself when nothing is there (an
// existing file is never replaced by a link), else a temporary name, which
// is returned in temporary for the caller to rename onto target. 0 or errno.
int LinkIntoPlace(int fd, const std::string& target, bool replacing, std::string& temporary) {
    if (!replacing) {
        const int failure = LinkAs(fd, target);
        if (failure != EEXIST) return failure;  // EEXIST: made by someone else meanwhile; replace it
    }
    int failure = EEXIST;
    for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
        temporary = TemporaryNameFor(target);
        failure = LinkAs(fd, temporary);
    }
    if (failure != 0) temporary.clear();
    return failure;
}

// Copies the whole of the file from (read from its start) to to. 0 or errno.
int CopyAll(int from, int to) {
    char block[1 << 14];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        int failure = 0;
        if (!WriteAll(to, std::string_view(block, static_cast<std::size_t>(got)), failure)) return failure;
        at += got;
    }
}

// The folders outputs were committed to since the last sync; the sync finds
// their file systems. A worker takes the lock only when its output lands in
// another folder than its last one, so the list grows with the folders of a
// run, not with its documents.
struct CommittedFileSystems {
    std::mutex lock;
    std::vector<std::string> folders;
};

CommittedFileSystems& Committed() {
    static CommittedFileSystems committed;
    return committed;
}

thread_local std::string tLastCommitted;

// Called for every output: the folder is a part of the target's path, not a
// path object made for it.
void NoteCommitted(std::string_view folderPart) {
    const std::string_view name = folderPart.empty() ? std::string_view(".") : folderPart;
    if (name == tLastCommitted) return;
    CommittedFileSystems& committed = Committed();
    std::lock_guard hold(committed.lock);
    if (std::find(committed.folders.begin(), committed.folders.end(), name) == committed.folders.end())
        committed.folders.emplace_back(name);
    tLastCommitted = name;
}

}  // namespace

// The fixed-size buffer between the renderers' stream and the descriptor.
class StreamedOutput::Buffer final : public std::streambuf {
public:
    explicit Buffer(StreamedOutput& owner) : owner_(&owner) { setp(bytes_, bytes_ + sizeof bytes_); }

    // Starts the buffer again, empty, for another output.
    void reuseFor(StreamedOutput& owner) {
        owner_ = &owner;
        written_ = 0;
        setp(bytes_, bytes_ + sizeof bytes_);
    }

    std::uint64_t written() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }

    // Hands the buffered bytes to the descriptor; false once a write failed.
    bool drain() {
        const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
        setp(bytes_, bytes_ + sizeof bytes_);
        if (owner_->failure_ != 0) return false;
        int failure = 0;
        if (!WriteAll(owner_->fd_, std::string_view(bytes_, count), failure)) {
            owner_->failure_ = failure;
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
    StreamedOutput* owner_;
    std::uint64_t written_ = 0;
    char bytes_[1 << 16];
};

std::unique_ptr<StreamedOutput::Buffer>& StreamedOutput::spareBuffer() {
    thread_local std::unique_ptr<Buffer> spare;
    return spare;
}

// The buffer is taken over from the thread's last output when there is one
// (64 KB allocated and freed per document of a batch showed in its profile).
StreamedOutput::StreamedOutput()
    : buffer_(spareBuffer() ? std::move(spareBuffer()) : std::make_unique<Buffer>(*this)), stream_(buffer_.get()) {
    buffer_->reuseFor(*this);
}

StreamedOutput::~StreamedOutput() {
    abandon();
    if (!spareBuffer()) spareBuffer() = std::move(buffer_);
}

bool StreamedOutput::openFile(const std::string& path, std::string& error, bool absent, HeldFolder* folder) {
    path_ = path;
    temp_.clear();
    unchecked_ = false;
    held_ = nullptr;
    if (absent) {
        // Not looked at: commit() links the new file at path, and looks only
        // when that finds something there. A named temporary file's rename
        // would replace whatever appeared, so without unnamed files the
        // target is looked at first, as always.
        int held = folder != nullptr ? folder->hold(FolderPartOf(path)) : -1;
        fd_ = CreateUnnamedFileIn(held, path);
        // EOPNOTSUPP (EISDIR from kernels before unnamed files): the file
        // system has none, and the target is looked at below.
        if (fd_ < 0 && held >= 0 && errno != EOPNOTSUPP && errno != EISDIR) {
            // A folder removed while held takes no new files: the one at
            // its path now is held instead (or the path walked).
            folder->drop();
            held = folder->hold(FolderPartOf(path));
            fd_ = CreateUnnamedFileIn(held, path);
        }
        held_ = fd_ >= 0 && held >= 0 ? folder : nullptr;
        if (fd_ >= 0) {
            target_ = path;
            existingMode_ = -1;
            unnamed_ = unchecked_ = ownsFd_ = temporary_ = true;
            return true;
        }
    }
    bool inPlace = false;
    fs::path target;
    if (!ResolveTarget(path, inPlace, target, existingMode_, error)) return false;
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
    fd_ = CreateUnnamedFile(target);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) fd_ = CreateTemporaryFile(target, temp_);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + Reason(errno);
        return false;
    }
    ownsFd_ = true;
    temporary_ = true;
    if (!unnamed_) slot_ = TakeSlot(temp_);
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
    bool wroteInPlace = false;  // what appeared at the target is written in place
    std::string message;        // a reason that is not an errno's
    if (ok && temporary_) {
        // A file that is replaced keeps its permissions; a new one has the
        // umask's, given when the temporary file was created.
        if (existingMode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(existingMode_)) != 0) ok = false, failure_ = errno;
        // Not synced here: SyncCommittedOutputs syncs each file system once,
        // when the run is done, instead of one fsync per output. Starting
        // the write-back now lets the disk work while the run goes on (a
        // hint: what fails shows in that sync).
        // A file in memory alone has no write-back to start.
        const bool inMemory = unchecked_ && held_ != nullptr && held_->inMemory();
        if (ok && writeBack_ && !inMemory) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (ok && unnamed_) {
            const int held = unchecked_ && held_ != nullptr ? held_->hold(FolderPartOf(target_)) : -1;
            int failure = !unchecked_ ? LinkIntoPlace(fd_, target_, existingMode_ >= 0, temp_)
                          : held < 0  ? LinkAs(fd_, target_)
                                      : LinkAs(fd_, std::string(NamePartOf(target_)), held);
            if (failure == EEXIST && unchecked_) failure = placeAppeared(wroteInPlace, message);
            if (failure != 0) ok = false, failure_ = failure;
            if (!temp_.empty() && slot_ < 0) slot_ = TakeSlot(temp_);
        }
    }
    if (ownsFd_) {
        if (::close(fd_) != 0 && ok) ok = false, failure_ = errno;
        ownsFd_ = false;
    }
    fd_ = -1;
    if (ok && temporary_ && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false, failure_ = errno;
    if (ok && temporary_ && !wroteInPlace) NoteCommitted(FolderPartOf(target_));
    if (temporary_) {
        if (!ok && !temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        temporary_ = false;
        ReleaseSlot(slot_);
        slot_ = -1;
    }
    unchecked_ = false;
    held_ = nullptr;
    if (!ok) error = message.empty() ? failureText() : message;
    return ok;
}

int StreamedOutput::placeAppeared(bool& wroteInPlace, std::string& message) {
    bool inPlace = false;
    fs::path target;
    if (!ResolveTarget(path_, inPlace, target, existingMode_, message)) return EISDIR;
    if (inPlace) {
        // A device or a named pipe: its bytes go to it, as openFile would have sent them.
        const int out = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (out < 0) return errno;
        int failure = CopyAll(fd_, out);
        if (::close(out) != 0 && failure == 0) failure = errno;
        wroteInPlace = true;
        return failure;
    }
    target_ = target.string();
    if (existingMode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(existingMode_)) != 0) return errno;
    int failure = LinkIntoPlace(fd_, target_, existingMode_ >= 0, temp_);
    if (failure != EXDEV) return failure;
    // A link to another file system: the bytes are copied to a temporary
    // file beside the file it points to, which commit() renames onto it.
    const int copy = CreateTemporaryFile(target, temp_);
    if (copy < 0) {
        failure = errno;
        temp_.clear();
        return failure;
    }
    slot_ = TakeSlot(temp_);
    failure = CopyAll(fd_, copy);
    if (failure == 0 && existingMode_ >= 0 && ::fchmod(copy, static_cast<mode_t>(existingMode_)) != 0) failure = errno;
    if (::close(copy) != 0 && failure == 0) failure = errno;
    return failure;
}

void StreamedOutput::abandon() {
    if (ownsFd_) ::close(fd_);
    ownsFd_ = false;
    fd_ = -1;
    if (temporary_) {
        // An unnamed file has no name to remove: closing it was enough.
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        temporary_ = false;
        ReleaseSlot(slot_);
        slot_ = -1;
    }
}

bool SyncCommittedOutputs(std::string& error) {
    CommittedFileSystems& committed = Committed();
    std::lock_guard hold(committed.lock);
    bool ok = true;
    std::vector<dev_t> synced;
    for (const std::string& folder : committed.folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info {};
        bool done = fd >= 0 && ::fstat(fd, &info) == 0;
        if (done && std::find(synced.begin(), synced.end(), info.st_dev) == synced.end()) {
            done = ::syncfs(fd) == 0;
            if (done) synced.push_back(info.st_dev);
        }
        if (!done) {
            if (ok) error = "cannot sync the outputs in " + folder + " to stable storage: " + Reason(errno);
            ok = false;
        }
        if (fd >= 0) ::close(fd);
    }
    committed.folders.clear();
    tLastCommitted.clear();
    return ok;
}

void InstallTemporaryFileCleanup() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryFiles;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace totalword::io
