#pragma once

#include "files/file_descriptor.h"
#include "files/file_identity.h"
#include "platform_error.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace tavrel {

// Holds the input file, open for reading only and locked until destroyed: exclusively, against
// every other opener, by a command that writes what it reads; shared, so that other readers may
// hold it too, by one that only reads it; record locks (fcntl) count as flock's do. Only regular
// files qualify, so a FIFO or a device can never stall or flood a compression, and a pseudo file
// whose size of 0 hides what it holds is refused.
class InputFile {
public:
    enum class Lock { Exclusive, Shared };

    explicit InputFile(const std::string& path, Lock lock = Lock::Exclusive);

    // Returns the size in bytes, measured once when the file was opened.
    std::int64_t Size() const { return size_; }
    FileIdentity Identity() const { return identity_; }
    // Returns the file as its errors name it.
    const ErrorFile& Name() const { return name_; }
    // Reads count bytes from offset on, fewer only where the file ends; safe from any thread.
    // A failing read throws "Stream read error".
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) const;
    // Throws "Stream read error" when a writer that ignores the lock changed the file since it
    // was opened: shortened it, or wrote to it keeping its size (its modification or status
    // change time tells). A file that grew may only have been appended to and passes, as does a
    // change within the file system's timestamp granularity.
    void CheckUnchanged() const;

private:
    void HoldRecordLock(Lock lock) const;

    ErrorFile name_;
    FileDescriptor fd_;
    std::int64_t size_ = 0;
    struct timespec modified_ {};
    struct timespec statusChanged_ {};
    FileIdentity identity_;
};

}  // namespace tavrel
