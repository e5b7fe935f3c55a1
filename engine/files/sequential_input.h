#pragma once

#include "files/input_file.h"

#include <cstddef>
#include <cstdint>

namespace tavrel {

// Reads an input once from start to end: a file, or standard input.
class SequentialInput {
public:
    explicit SequentialInput(const InputFile& file) : file_(&file) {}
    struct StandardInputTag {};
    explicit SequentialInput(StandardInputTag) {}

    // Reads count bytes, fewer only where the input ends: a file at the size it had when it
    // was opened, or sooner if it was cut since. A failing read throws "Stream read error".
    std::size_t Read(std::uint8_t* buffer, std::size_t count);

private:
    const InputFile* file_ = nullptr;  // none means standard input
    std::int64_t offset_ = 0;
};

}  // namespace tavrel
