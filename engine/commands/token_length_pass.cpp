#include "commands/token_length_pass.h"

#include "files/file_errors.h"
#include "files/page_buffer.h"
#include "format/bit_text.h"
#include "format/byte_tokens.h"
#include "pipeline/block_worker.h"
#include "platform_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>

namespace tavrel {

namespace {

// The input is read through reused chunks, so memory stays the same whatever its size: 128 KiB,
// small enough that a chunk is still in the CPU's cache when it is counted right after the read.
constexpr std::size_t kMeasuredChunk = std::size_t{1} << 17;

constexpr std::int64_t kLargestInput = std::numeric_limits<std::int64_t>::max() / 27;

// Chunks taken in turn by whichever thread is free, so that neither waits for the other.
class ChunkQueue {
public:
    ChunkQueue(const InputFile& input, std::int64_t size, std::int64_t splitAt)
        : input_(input), size_(size), splitAt_(splitAt)
    {
    }

    // Measures chunks until none is left or a thread has failed (a read, or afterChunk, as when
    // the run is cancelled), adding what it measured to `lengths`, and calls afterChunk after
    // each. A failure ends the other thread's turns too, after its chunk.
    template <typename AfterChunk>
    void Measure(TextLengths& lengths, AfterChunk&& afterChunk)
    {
        const PageBuffer bytes(kMeasuredChunk);
        try {
            for (;;) {
                const auto offset = next_.fetch_add(static_cast<std::int64_t>(kMeasuredChunk), std::memory_order_relaxed);
                if (offset >= size_ || failed_.load(std::memory_order_relaxed))
                    return;
                const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kMeasuredChunk, size_ - offset));
                if (input_.ReadAt(offset, bytes.data(), count) != count)
                    InputChanged();
                const std::int64_t length = OpenTokenTextLength(bytes.data(), count);
                lengths.whole += length;
                if (offset < splitAt_)
                    lengths.beforeSplit += length;
                measured_.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
                afterChunk();
            }
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    std::int64_t Measured() const { return measured_.load(std::memory_order_relaxed); }

private:
    const InputFile& input_;
    const std::int64_t size_;
    const std::int64_t splitAt_;
    std::atomic<std::int64_t> next_ = 0;
    std::atomic<std::int64_t> measured_ = 0;
    std::atomic<bool> failed_ = false;
};

}  // namespace

void InputChanged()
{
    throw ReadError();
}

std::int64_t MeasurableSize(const InputFile& input)
{
    if (input.Size() > kLargestInput)
        throw PlatformError(PlatformError::Kind::TooLarge, Concern::Input, EFBIG, input.Name());
    return input.Size();
}

std::int64_t MeasureTokenText(const InputFile& input, std::int64_t size, Pulse& pulse, Threads threads)
{
    return MeasureTokenText(input, size, pulse, threads, 0).whole;
}

TextLengths MeasureTokenText(const InputFile& input, std::int64_t size, Pulse& pulse, Threads threads,
                             std::int64_t splitAt)
{
    // Chunks start at multiples of their size, so none straddles a split.
    static_assert((std::size_t{1} << 20) % kMeasuredChunk == 0);
    if (size == 0)
        return {};
    ChunkQueue queue(input, size, splitAt);
    // The pulse follows both threads, from this one.
    const auto showProgress = [&] {
        pulse.To(queue.Measured());
        pulse.Checkpoint();
    };
    std::optional<BlockWorker<TextLengths, 1>> helper;
    if (threads == Threads::Two) {
        helper.emplace([&queue](TextLengths& lengths) { queue.Measure(lengths, [] {}); });
        if (helper->Threaded())
            helper->Hand(helper->Free([] {}));
        else
            helper.reset();
    }
    TextLengths lengths;
    try {
        queue.Measure(lengths, showProgress);
        if (helper) {
            const TextLengths& helped = helper->Take(showProgress);
            lengths.whole += helped.whole;
            lengths.beforeSplit += helped.beforeSplit;
        }
    } catch (...) {
        // The helper ends after its chunk; the pulse then tells every chunk measured before the
        // failure, as chunks are taken in order.
        helper.reset();
        pulse.To(queue.Measured());
        throw;
    }
    pulse.To(queue.Measured());
    lengths.whole -= static_cast<std::int64_t>(kClosingSpaceToken);
    return lengths;
}

StreamLengths MeasureStream(SequentialInput input, Pulse& pulse)
{
    const PageBuffer chunk(kMeasuredChunk);
    StreamLengths lengths;
    for (;;) {
        const std::size_t read = input.Read(chunk.data(), kMeasuredChunk);
        lengths.size += static_cast<std::int64_t>(read);
        if (lengths.size > kLargestInput)
            throw PlatformError(PlatformError::Kind::TooLarge, Concern::Input, EFBIG, {"-", "/dev/stdin"});
        lengths.tokenLength += OpenTokenTextLength(chunk.data(), read);
        pulse.Advance(static_cast<std::int64_t>(read));
        pulse.Checkpoint();
        if (read < kMeasuredChunk)
            break;
    }
    if (lengths.size > 0)
        lengths.tokenLength -= static_cast<std::int64_t>(kClosingSpaceToken);
    return lengths;
}

}  // namespace tavrel
