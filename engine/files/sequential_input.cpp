#include "files/sequential_input.h"

#include "files/read_fully.h"

#include <unistd.h>

namespace tavrel {

std::size_t SequentialInput::Read(std::uint8_t* buffer, std::size_t count)
{
    if (file_ != nullptr) {
        const std::size_t read = file_->ReadAt(offset_, buffer, count);
        offset_ += static_cast<std::int64_t>(read);
        return read;
    }
    return ReadFully(STDIN_FILENO, buffer, count, kWhereItStands);
}

}  // namespace tavrel
