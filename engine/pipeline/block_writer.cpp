/*
 * Passes filled blocks to a worker thread that writes them in the order handed over. The caller
 * fills the current block through Room and Fill, moves on with Next, and must end with Finish,
 * since destroying the worker drops blocks still queued.
 */
#include "pipeline/block_writer.h"

#include "files/output_file.h"

#include <stdexcept>

namespace tavrel {

BlockWriter::BlockWriter(OutputFile& output, std::function<void()> keepAlive)
    : keepAlive_(std::move(keepAlive)),
      writer_([&output, behind = output.Behind(0), written = std::int64_t{0}](Block& block) mutable {
          output.Write(block.bytes.chars(), block.size);
          written += static_cast<std::int64_t>(block.size);
          behind.WrittenTo(written);
      }),
      current_(&writer_.Free(keepAlive_))
{
    current_->size = 0;
}

std::span<char> BlockWriter::Room() const
{
    return {current_->bytes.chars() + current_->size, kBlockSize - current_->size};
}

void BlockWriter::Fill(std::size_t count)
{
    if (count > kBlockSize - current_->size)
        throw std::logic_error("BlockWriter: filled beyond the block");
    current_->size += count;
    filled_ += static_cast<std::int64_t>(count);
}

void BlockWriter::TakeBack(std::size_t count)
{
    if (count > current_->size)
        throw std::logic_error("BlockWriter: took back more than the block holds");
    current_->size -= count;
    filled_ -= static_cast<std::int64_t>(count);
}

void BlockWriter::Next()
{
    writer_.Hand(*current_);
    keepAlive_();
    // Once all four blocks have been used, this waits for the oldest write and rethrows its error.
    current_ = &writer_.Free(keepAlive_);
    current_->size = 0;
}

void BlockWriter::Finish()
{
    writer_.Hand(*current_);
    keepAlive_();
    // Taking every block back also brings out a failure in the last writes.
    while (writer_.Pending() > 0)
        writer_.Take(keepAlive_);
}

}  // namespace tavrel
