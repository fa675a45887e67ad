// Writing an output so that it is either complete or not there at all: the
// bytes go to a temporary file in the target's folder, which is renamed onto
// the target only once everything is written. A failure, or a signal that
// ends the command, leaves no temporary file behind. Durability is a matter
// of the whole run: SyncCommittedOutputs syncs each file system once.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "io/held_folder.h"

namespace totalword::io {

// An output written as it is made: the bytes go through a fixed-size buffer
// to a temporary file in the target's folder, which commit() renames onto
// the target (a target that is not a regular file is written
// in place), or to standard output. A write failure is kept (the first one)
// and every later write is dropped; commit() then reports it. An output
// neither committed nor abandoned is abandoned when destroyed: its
// temporary file is removed.
class StreamedOutput {
public:
    StreamedOutput();
    ~StreamedOutput();
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;

    // Starts the output for path. False with a reason when it cannot be made.
    // absent: the caller found nothing at path (a batch's check found its
    // folder missing), so it is not looked at now; commit() links the new
    // file there, and only when something has appeared meanwhile treats it
    // as a look now would have (a folder fails, a device or a named pipe is
    // written in place, a regular file is replaced and keeps its mode, a
    // link's target is replaced).
    // folder: the calling thread's held folder (it must outlive the
    // output), where an absent output is made and named.
    bool openFile(const std::string& path, std::string& error, bool absent = false, HeldFolder* folder = nullptr);
    // Starts the output on standard output.
    void openStandardOutput();

    std::ostream& stream() { return stream_; }
    // Whether a write has failed so far.
    bool failed() const { return failure_ != 0; }
    std::uint64_t bytesWritten() const;

    // Writes what is buffered and completes the output (sync and rename for
    // a file). False with a one-line reason; the target is then as before.
    bool commit(std::string& error);
    // A file committed from now on starts on its way to the disk at once
    // (not waited for): for a run that syncs its file systems at the end,
    // which then has less left to write.
    void writeBackOnCommit(bool on) { writeBack_ = on; }
    // Drops the output: the temporary file is removed, the target unchanged.
    void abandon();

private:
    class Buffer;
    // The calling thread's buffer kept from its last output, for its next:
    // a batch makes an output per document.
    static std::unique_ptr<Buffer>& spareBuffer();

    bool flushBuffer();
    std::string failureText() const;
    // commit() of an unchecked output that found a file at its target. 0 or
    // errno; a reason that is not an errno's in message.
    int placeAppeared(bool& wroteInPlace, std::string& message);

    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool temporary_ = false;  // fd_ is a temporary file to be put in place of target_
    bool unnamed_ = false;    // ... an unnamed one, linked into place by commit()
    bool writeBack_ = false;  // commit() starts the file's write-back
    bool unchecked_ = false;  // ... at target_, which was not looked at (openFile's absent)
    HeldFolder* held_ = nullptr;  // ... made in the folder this holds, and named relative to it
    int slot_ = -1;
    std::string path_;    // as the user named it, for messages; empty for standard output
    std::string target_;  // what the temporary file is renamed onto
    std::string temp_;    // the temporary file's name while it has one
    int failure_ = 0;     // errno of the first failed write
    int existingMode_ = -1;  // permission bits of the regular file being replaced, or -1
    friend class Buffer;
};

// Brings every output committed so far (by any thread) to stable storage:
// each file system they were renamed into is synced once. Call it when the
// run's outputs are all committed, before success is claimed. False with a
// one-line reason when a sync failed.
bool SyncCommittedOutputs(std::string& error);

// Removes the temporary files of writes still in progress when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends the command. Call once, early.
void InstallTemporaryFileCleanup();

}  // namespace totalword::io
