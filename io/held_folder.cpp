#include "io/held_folder.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace totalword::io {

std::string_view FolderPartOf(std::string_view path) {
    std::size_t end = path.rfind('/');
    if (end == std::string_view::npos) return {};
    while (end > 0 && path[end - 1] == '/') --end;  // as parent_path() drops a repeated slash
    return path.substr(0, end == 0 ? 1 : end);
}

std::string_view NamePartOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

int HeldFolder::hold(std::string_view folder) {
    if (folder.empty()) folder = ".";
    if (asked_ && folder == path_) {
        if (fd_ < 0 && !tried_) {
#ifdef O_PATH
            // Only a place to look names up in, never read.
            constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
            constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
            fd_ = ::open(path_.c_str(), kFlags);
            tried_ = true;  // a folder that cannot be opened is walked to, not tried again for each file
        }
        return fd_;
    }
    drop();
    path_.assign(folder);
    asked_ = true;
    return -1;
}

void HeldFolder::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inMemory_ = -1;
    path_.clear();
    asked_ = tried_ = false;
}

bool HeldFolder::inMemory() {
    if (fd_ < 0) return false;
    if (inMemory_ < 0) {
        inMemory_ = 0;
#ifdef __linux__
        struct statfs info {};
        if (::fstatfs(fd_, &info) == 0)
            inMemory_ = info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC ? 1 : 0;
#endif
    }
    return inMemory_ == 1;
}

int HeldFolder::holdFolderOf(const std::string& path, std::string& name) {
    name.assign(NamePartOf(path));
    return hold(FolderPartOf(path));
}

}  // namespace totalword::io
