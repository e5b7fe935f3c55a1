#pragma once

#include "files/page_buffer.h"
#include "pipeline/block_worker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tavrel {

class OutputFile;

// Takes output made in blocks on the caller's thread and writes it to the output on a second
// one, so that making one block overlaps with writing the one before; memory stays the same
// whatever the output's size, and so do its dirty pages where the output is synced. Every buffer
// and the thread are acquired when it is created.
class BlockWriter {
public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    static constexpr std::size_t kBlocks = 4;

    // keepAlive runs after each block handed over, the last one included, and while a write
    // keeps the caller waiting.
    BlockWriter(OutputFile& output, std::function<void()> keepAlive);

    // Returns the unfilled rest of the current block.
    std::span<char> Room() const;
    // The first `count` bytes of Room() now hold output.
    void Fill(std::size_t count);
    // Takes back the last `count` bytes filled into the current block.
    void TakeBack(std::size_t count);
    // Hands the current block over to be written and makes a free one current.
    void Next();
    // Counts the bytes filled so far.
    std::int64_t Filled() const { return filled_; }
    // Hands the rest over and returns once everything is written.
    void Finish();

private:
    struct Block {
        PageBuffer bytes{kBlockSize};
        std::size_t size = 0;
    };

    std::function<void()> keepAlive_;
    BlockWorker<Block, kBlocks> writer_;
    Block* current_;
    std::int64_t filled_ = 0;
};

}  // namespace tavrel
