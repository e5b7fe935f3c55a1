#pragma once

#include "file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

// The output file. Opening creates it or opens it as it is, takes an exclusive lock (so the
// input file, which is locked, can never be the output) and only then empties it.
// A file this object created and did not finish is removed again.
class OutputFile {
public:
    // Opens the output for a text of `length` bytes; fails with "Stream write error" before
    // emptying anything when the file system has no room for it.
    OutputFile(const std::string& path, std::int64_t length);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const char* data, std::size_t count);
    // Closes the file; the text is complete only when this returns.
    void Close();

private:
    void Prepare(std::int64_t length);
    void EnsureRoomFor(std::int64_t length, std::int64_t bytesHeld) const;
    void RemoveIfUnfinished();

    std::string path_;
    FileDescriptor fd_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    bool created_ = false;
    bool finished_ = false;
};

}  // namespace tavrel
