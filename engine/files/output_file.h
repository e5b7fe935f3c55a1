#pragma once

#include "files/file_descriptor.h"
#include "files/file_identity.h"
#include "files/replacement_file.h"
#include "files/write_behind.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace tavrel {

// The output of a command. A regular file is never written in place: the new text goes to a
// file nobody sees, with room for it reserved up front, and Commit puts it in place in one step,
// keeping the old file's permissions (and owner and group where the process and the file system
// may set them) and any symbolic link that led to it. Until then the path holds its old file,
// whatever happens; an uncommitted text is discarded. A pipe, FIFO or character device
// (/dev/null, a terminal) is written directly. So is standard output, for the command line.
//
// There is one exception: a writable file in a folder that refuses a new name can only be written
// in place. Then, and only for a text whose length is known, its room is reserved first, so that a
// full disk or a file-size limit is found before a byte of the old text changes; an end in the
// middle of the writing leaves it partly written.
//
// Synced, a file's text is on disk before it gets its name, and the name is on disk before
// Commit returns: then a power cut can no longer take the text away. A stream is never synced.
class OutputFile {
public:
    static constexpr std::int64_t kUnknownLength = -1;
    enum class Sync { No, Yes };

    // Checks `path` as the output of a command whose input is `input` (see ExamineOutput) and
    // prepares a text of `length` bytes. Throws "Cannot create file" when the path can't be the
    // output, "Stream write error" when there is no room for the text.
    OutputFile(const std::string& path, std::int64_t length, const std::optional<FileIdentity>& input, Sync sync);

    struct StandardOutputTag {};
    // Writes standard output at its place; throws "the output is the input" when it is.
    OutputFile(StandardOutputTag, const std::optional<FileIdentity>& input);

    void Write(const char* data, std::size_t count);
    // Says whether the text can be written by position: a regular file, not a stream.
    bool Positional() const { return replacement_.has_value(); }
    // Says whether what is written goes out at once, where nothing can be taken back: a pipe,
    // FIFO, device or descriptor of the process's.
    bool Stream() const { return !replacement_ && !inPlace_; }
    // Writes count bytes at offset of a positional output; safe from any thread.
    void WriteAt(std::int64_t offset, const char* data, std::size_t count);
    // Returns what sends the text of one writer that writes in order from `start` to disk as it
    // goes, where the output is synced.
    WriteBehind Behind(std::int64_t start) const;
    // The text is complete, and in place, only when this returns. beforeNaming runs once the
    // text is on disk, right before it takes the path's name; what it throws leaves the path as
    // it was.
    void Commit(const std::function<void()>& beforeNaming = {});

private:
    // Writes at the file's own position when there is no offset.
    void WriteAll(const char* data, std::size_t count, std::optional<std::int64_t> offset);
    void Reserve(std::int64_t length);
    void ReserveInPlace(int refusal);
    void KeepOldFilesAccess();
    void SyncData() const;
    void SyncFolder() const;
    void TakeOverAppearedFile();
    void LetGoOfOldFile();

    ErrorFile path_;
    std::string name_;  // is its name in folder_
    std::optional<FileIdentity> input_;
    FileDescriptor folder_;
    FileDescriptor old_;  // holds the file replaced, with its locks until it is, or the stream written
    struct stat oldStatus_ {};
    bool replacing_ = false;
    bool inPlace_ = false;  // old_ itself is written
    std::optional<ReplacementFile> replacement_;
    int fd_ = -1;  // is where the text goes: the replacement, the stream or the old file
    std::int64_t length_ = kUnknownLength;
    bool sync_ = false;  // is set for a file to be synced
    std::atomic<std::int64_t> written_ = 0;
};

}  // namespace tavrel
