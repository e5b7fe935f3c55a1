/*
 * Repeats short or interrupted reads until the count is met or a read returns 0, which ends the
 * loop without an error.
 */
#include "files/read_fully.h"

#include "files/file_errors.h"
#include "platform_error.h"

#include <cerrno>
#include <unistd.h>

namespace tavrel {

std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        // pread leaves the file position alone, so done moves the offset: after 100 bytes from
        // 4096 the next call starts at 4196.
        const ssize_t r = offset == kAtCurrentOffset
                              ? ::read(fd, buffer + done, count - done)
                              : ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (r > 0)
            done += static_cast<std::size_t>(r);
        else if (r == 0)
            break;
        else if (errno != EINTR)
            throw ReadError(errno);
    }
    return done;
}

}  // namespace tavrel
