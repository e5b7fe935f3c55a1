#include "files/sequential_input.h"

#include "files/read_fully.h"

#include <algorithm>
#include <unistd.h>

namespace tavrel {

std::size_t SequentialInput::Read(std::uint8_t* buffer, std::size_t count)
{
    if (file_ != nullptr) {
        // The file is read up to the size it had when it was opened, as if what was appended
        // since came later.
        count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), file_->Size() - offset_));
        const std::size_t read = file_->ReadAt(offset_, buffer, count);
        offset_ += static_cast<std::int64_t>(read);
        return read;
    }
    return ReadFully(STDIN_FILENO, buffer, count, kAtCurrentOffset);
}

}  // namespace tavrel
