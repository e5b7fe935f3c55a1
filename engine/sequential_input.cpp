/*
 * Reads the input front to back, from a file at a running offset or else from standard input.
 */
#include "sequential_input.h"

#include "platform_error.h"

#include <cerrno>
#include <unistd.h>

namespace tavrel {

std::size_t SequentialInput::Read(std::uint8_t* buffer, std::size_t count)
{
    if (file_ != nullptr) {
        const std::size_t read = file_->ReadAt(offset_, buffer, count);
        offset_ += static_cast<std::int64_t>(read);
        return read;
    }
    std::size_t done = 0;
    // A pipe or terminal may give less than asked for, so this reads on until count is reached or
    // the input ends; a short result then means the end.
    while (done < count) {
        const ssize_t r = ::read(STDIN_FILENO, buffer + done, count - done);
        if (r > 0)
            done += static_cast<std::size_t>(r);
        else if (r == 0)
            break;
        else if (errno != EINTR)
            throw PlatformError(kStreamReadError);
    }
    return done;
}

}  // namespace tavrel
