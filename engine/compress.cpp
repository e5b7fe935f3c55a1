#include "compress.h"

#include "bit_text.h"
#include "byte_tokens.h"
#include "file_system.h"
#include "input_file.h"
#include "int_to_str.h"
#include "memory_budget.h"
#include "output_file.h"
#include "platform_error.h"

#include <algorithm>
#include <memory>
#include <new>
#include <sys/mman.h>

namespace tavrel {

namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::size_t kBytesPerWriteBlock = kWriteBlock / ByteTokens::kSlot;
// Room for everything besides the input bytes, with a margin for the window and libraries.
constexpr std::int64_t kWorkingMemory = std::int64_t{64} << 20;

struct Unmap {
    std::size_t size;
    void operator()(std::uint8_t* data) const { ::munmap(data, size); }
};

struct InputBytes {
    std::unique_ptr<std::uint8_t[], Unmap> data;
    std::size_t count = 0;
};

// Faulting fresh memory in 4 KiB pages dominates reading a warm file, so the input asks for
// huge pages; the advice may be refused, and then the buffer simply works in small pages.
std::unique_ptr<std::uint8_t[], Unmap> AllocateInput(std::size_t size)
{
    if (size == 0)
        return {nullptr, Unmap{0}};
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(data, size, MADV_HUGEPAGE);
    return {static_cast<std::uint8_t*>(data), Unmap{size}};
}

// Reads at most the size measured at open; a file that grew is cut there, one that shrank ends early.
InputBytes ReadInput(InputFile& input, CompressView& view)
{
    const auto size = static_cast<std::size_t>(input.Size());
    EnsureMemoryAvailable(input.Size() + kWorkingMemory);
    InputBytes bytes{AllocateInput(size), 0};
    while (bytes.count < size) {
        std::size_t r = input.Read(bytes.data.get() + bytes.count, std::min(kReadChunk, size - bytes.count));
        if (r == 0)
            break;
        bytes.count += r;
        view.KeepAlive();
    }
    return bytes;
}

// Length of the token text, advancing the bar once per character the run scan compares.
std::int64_t MeasureTokenText(const InputBytes& bytes, CompressView& view)
{
    if (bytes.count == 0)
        return 0;
    std::int64_t length = 0;
    for (std::size_t at = 0; at < bytes.count; at += kReadChunk) {
        const std::size_t n = std::min(kReadChunk, bytes.count - at);
        length += OpenTokenTextLength(bytes.data.get() + at, n);
        const bool last = at + n == bytes.count;
        view.StepProgress(static_cast<std::int64_t>(kGroupLength * n) - (last ? 1 : 0));
        view.KeepAlive();
    }
    return length - static_cast<std::int64_t>(kClosingSpaceToken);
}

void WriteTokenText(const InputBytes& bytes, OutputFile& output, CompressView& view)
{
    auto block = std::make_unique_for_overwrite<char[]>(kWriteBlock);
    for (std::size_t at = 0; at < bytes.count; at += kBytesPerWriteBlock) {
        const std::size_t n = std::min(kBytesPerWriteBlock, bytes.count - at);
        char* end = AppendGroupTokens(bytes.data.get() + at, n, block.get());
        if (at + n == bytes.count)
            end -= kClosingSpaceToken;
        output.Write(block.get(), static_cast<std::size_t>(end - block.get()));
        view.KeepAlive();
    }
}

}  // namespace

std::int64_t Saving(std::int64_t bitLength, std::int64_t tokenLength)
{
    if (bitLength >= 100)
        return (bitLength - tokenLength) / (bitLength / 100);
    if (bitLength > 0)
        return 100 * (bitLength - tokenLength) / bitLength;
    return 0;
}

void Compress(CompressView& view)
{
    if (!FileExists(view.InputPath())) {
        view.ShowMessage("Input file does not exist!");
        return;
    }
    try {
        InputFile input(view.InputPath());
        const InputBytes bytes = ReadInput(input, view);

        const std::int64_t bitLength = static_cast<std::int64_t>(kGroupLength * bytes.count);
        view.SetBinaryLengthText("Binary legth: " + IntToStr(bitLength));

        view.SetProgressMax(bitLength);
        const std::int64_t tokenLength = MeasureTokenText(bytes, view);
        view.SetProgressPosition(0);

        view.SetCompressedLengthText("Compressed length: " + IntToStr(tokenLength) + " (" +
                                     IntToStr(Saving(bitLength, tokenLength)) + "%)");

        OutputFile output(view.OutputPath(), tokenLength);
        WriteTokenText(bytes, output, view);
        output.Close();
        view.ShowMessage("Done");
    } catch (const std::bad_alloc&) {
        throw PlatformError(kOutOfMemory);
    }
}

}  // namespace tavrel
