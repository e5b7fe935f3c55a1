#include "files/write_behind.h"

#include "files/file_errors.h"

#include <cerrno>
#include <fcntl.h>

namespace tavrel {

namespace {

// File systems that keep no page cache of their own for it refuse the call; their writes go
// out as they come.
bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ESPIPE;
}

}  // namespace

void WriteBehind::WrittenTo(std::int64_t end)
{
    while (fd_ >= 0 && end - sent_ >= kStretch) {
        if (::sync_file_range(fd_, sent_, kStretch, SYNC_FILE_RANGE_WRITE) != 0) {
            if (!Unsupported(errno))
                throw WriteError(errno);
            fd_ = -1;
            return;
        }
        sent_ += kStretch;
        const std::int64_t behind = sent_ - kStretch * kStretchesInFlight;
        if (behind > waited_) {
            constexpr unsigned kWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
            if (::sync_file_range(fd_, waited_, behind - waited_, kWait) != 0)
                throw WriteError(errno);
            waited_ = behind;
        }
    }
}

}  // namespace tavrel
