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

// A device or a named pipe cannot be replaced by a renamed file (and
// /dev/null must not be): its bytes go straight to it.
bool WriteInPlace(const std::string& path, std::string_view bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot write " + path + ": " + Reason(errno);
        return false;
    }
    int failure = 0;
    bool ok = WriteAll(fd, bytes, failure);
    if (::close(fd) != 0 && ok) ok = false, failure = errno;
    if (!ok) error = "cannot write " + path + ": " + Reason(failure);
    return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "cannot write " + path + ": it is a directory";
            return false;
        }
        if (!S_ISREG(info.st_mode)) return WriteInPlace(path, bytes, error);
    }
    // The rename replaces the file a link points to (which may not be there
    // yet), not the link.
    fs::path target(path);
    struct stat link {};
    for (int hops = 0; hops < 40 && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode); ++hops) {
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();

    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + Reason(errno);
        return false;
    }
    const int slot = TakeSlot(temp);
    int failure = 0;
    bool ok = WriteAll(fd, bytes, failure);
    // mkstemp makes the file private; the output gets the usual permissions.
    if (ok && ::fchmod(fd, 0666 & ~CurrentUmask()) != 0) ok = false, failure = errno;
    if (ok && ::fsync(fd) != 0) ok = false, failure = errno;
    if (::close(fd) != 0 && ok) ok = false, failure = errno;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, failure = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + Reason(failure);
    }
    ReleaseSlot(slot);
    return ok;
}

bool WriteStandardOutput(std::string_view bytes, std::string& error) {
    int failure = 0;
    if (!WriteAll(STDOUT_FILENO, bytes, failure)) {
        error = "cannot write to standard output: " + Reason(failure);
        return false;
    }
    return true;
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
