/*
 * Computes how long an input's token text would be without rendering it, by adding up the lengths
 * of separately counted chunks. A file can be read by offset, so a helper thread may count one
 * chunk while the caller counts the next; a stream is read in order on one thread. Each chunk's
 * length includes its last group's closing space, so both passes subtract that once at the end.
 */
#include "measuring.h"

#include "files/file_errors.h"
#include "format/bit_text.h"
#include "format/byte_tokens.h"
#include "pipeline/block_worker.h"
#include "platform_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace tavrel {

namespace {

// The input is read through reused chunks, so memory stays the same whatever its size. Two
// threads take 1 MiB chunks in pairs. One thread alone takes 128 KiB chunks, small enough that
// a chunk is still in the CPU's cache when it is counted right after the read, which takes a
// sixth less time.
constexpr std::size_t kPairedChunk = std::size_t{1} << 20;
constexpr std::size_t kLoneChunk = std::size_t{1} << 17;

// The limit is checked before lengths are multiplied or added up, so those sums can't overflow.
constexpr std::int64_t kLargestInput = std::numeric_limits<std::int64_t>::max() / 27;

struct InputChunk {
    InputChunk() : InputChunk(kPairedChunk) {}
    explicit InputChunk(std::size_t capacity)
        : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity(capacity)
    {
    }

    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity;
    std::int64_t offset = 0;
    std::size_t count = 0;
    std::size_t read = 0;
    std::int64_t length = 0;  // of its token text, its last group left open
};

// Runs on either thread and touches only the chunk it is given. A short read is just recorded
// here; account judges it on the calling thread.
void MeasureChunk(const InputFile& input, InputChunk& chunk)
{
    chunk.read = input.ReadAt(chunk.offset, chunk.bytes.get(), chunk.count);
    chunk.length = OpenTokenTextLength(chunk.bytes.get(), chunk.read);
}

}  // namespace

void InputChanged()
{
    throw PlatformError(kStreamReadError);
}

std::int64_t MeasurableSize(const InputFile& input, const std::string& path)
{
    if (input.Size() > kLargestInput)
        throw CannotOpenFile(path, std::strerror(EFBIG));
    return input.Size();
}

std::int64_t MeasureTokenText(const InputFile& input, std::int64_t size, CommandView& view, Threads threads)
{
    return MeasureTokenText(input, size, view, threads, 0).whole;
}

TextLengths MeasureTokenText(const InputFile& input, std::int64_t size, CommandView& view, Threads threads,
                             std::int64_t splitAt)
{
    // Chunks start at multiples of their size, so none straddles a split.
    static_assert((std::size_t{1} << 20) % kPairedChunk == 0 && (std::size_t{1} << 20) % kLoneChunk == 0);
    if (size == 0)
        return {};
    const auto keepAlive = [&view] { view.KeepAlive(); };
    InputChunk own(threads == Threads::Two ? kPairedChunk : kLoneChunk);
    std::optional<BlockWorker<InputChunk, 1>> helper;
    InputChunk* other = nullptr;
    if (threads == Threads::Two) {
        helper.emplace([&input](InputChunk& chunk) { MeasureChunk(input, chunk); });
        // The worker owns a single job, so this pointer stays good for the whole run: each Take
        // gives the same chunk back for refilling.
        other = &helper->Free(keepAlive);
    }
    std::int64_t next = 0;
    const auto assign = [&](InputChunk& chunk) {
        chunk.offset = next;
        chunk.count = static_cast<std::size_t>(std::min<std::int64_t>(chunk.capacity, size - next));
        next += static_cast<std::int64_t>(chunk.count);
    };
    std::int64_t length = 0;
    std::int64_t beforeSplit = 0;
    std::int64_t measured = 0;
    const auto account = [&](const InputChunk& chunk) {
        // Fewer bytes than the size promised means the file shrank during the pass, so the sum
        // would be wrong.
        if (chunk.read != chunk.count)
            InputChanged();
        length += chunk.length;
        // A chunk counts wholly to one side, so splitAt has to be a multiple of the chunk size; 0
        // leaves beforeSplit at 0.
        if (chunk.offset < splitAt)
            beforeSplit += chunk.length;
        measured += static_cast<std::int64_t>(chunk.count);
        // The last chunk steps one less, so the steps total kGroupLength * size - 1.
        view.StepProgress(static_cast<std::int64_t>(kGroupLength * chunk.count) - (measured == size ? 1 : 0));
        view.KeepAlive();
    };
    while (next < size) {
        // The helper gets a chunk only if bytes remain for the caller's too. With two threads, 2.5
        // MiB goes as a pair of 1 MiB chunks, then 0.5 MiB on the caller's thread alone.
        const bool pair = helper && size - next > static_cast<std::int64_t>(own.capacity);
        if (pair) {
            assign(*other);
            helper->Hand(*other);
        }
        assign(own);
        MeasureChunk(input, own);
        // Take waits for the helper and rethrows what its read threw; until it returns, the chunk
        // is the helper's.
        if (pair)
            account(helper->Take(keepAlive));
        account(own);
    }
    // The text leaves out its last group's space. An empty input returned earlier, so this can't
    // go below zero.
    return {length - static_cast<std::int64_t>(kClosingSpaceToken), beforeSplit};
}

StreamLengths MeasureStream(SequentialInput input, CommandView& view)
{
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kLoneChunk);
    StreamLengths lengths;
    for (;;) {
        const std::size_t read = input.Read(chunk.get(), kLoneChunk);
        lengths.size += static_cast<std::int64_t>(read);
        if (lengths.size > kLargestInput)
            throw PlatformError(std::strerror(EFBIG));
        lengths.tokenLength += OpenTokenTextLength(chunk.get(), read);
        view.StepProgress(static_cast<std::int64_t>(kGroupLength * read));
        view.KeepAlive();
        // A short read marks the end; an input of exactly 128 KiB therefore takes a second read,
        // of 0 bytes.
        if (read < kLoneChunk)
            break;
    }
    if (lengths.size > 0)
        lengths.tokenLength -= static_cast<std::int64_t>(kClosingSpaceToken);
    return lengths;
}

}  // namespace tavrel
