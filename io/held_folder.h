// A folder held open while a thread names file after file in it: a batch
// reads and writes folder after folder, and a name looked up relative to
// the held folder costs the kernel one step, not a walk of the whole path.
#pragma once

#include <string>
#include <string_view>

namespace totalword::io {

// The folder part of a path, as std::filesystem::path::parent_path() gives
// it; empty when there is none.
std::string_view FolderPartOf(std::string_view path);
// The part of a path after its last slash (all of it when it has none).
std::string_view NamePartOf(std::string_view path);

// One folder at a time, for one thread. A folder replaced or removed while
// it is held is not followed: when a name fails in the held one, callers
// drop it and walk the path again.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // The descriptor of folder ("" for the current one), or -1: the path
    // is then to be walked. A folder is opened when it is asked for the
    // second time in a row (a folder of one file is not worth opening), and
    // held until another one is asked for; -1 also when it cannot be opened.
    int hold(std::string_view folder);
    // The descriptor of the folder part of path, and in name its last part.
    int holdFolderOf(const std::string& path, std::string& name);
    // Forgets the folder held (and closes it): the next hold() starts again.
    void drop();
    // Whether the folder held (fd_, as hold() returned it) is on a file
    // system that keeps its files in memory alone (tmpfs, ramfs), where
    // starting a file's write-back does nothing. Asked of the kernel once
    // per folder held; false when none is held or it cannot tell.
    bool inMemory();

private:
    std::string path_;     // the folder asked for last
    bool asked_ = false;   // path_ has been asked for
    bool tried_ = false;   // ... and opened, into fd_ (-1 when that failed)
    int fd_ = -1;
    int inMemory_ = -1;  // inMemory() of fd_ once asked: 0 or 1
};

}  // namespace totalword::io
