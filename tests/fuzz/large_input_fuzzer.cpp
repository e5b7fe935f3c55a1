// This fuzzer makes inputs of 1 MiB and more from its bytes as from a seed: the widest CPU path's
// measuring and rendering must give what the plain path's give, and the text, read by the piece
// decoder in pieces on several threads as Decompress reads it, must give the bytes back. Short inputs never reach what
// only long ones meet: many batches, stretches and pieces in a row, long runs of one value next to
// noise, repeats from far back.
#include "format/byte_tokens.h"
#include "cpu/cpu_path.h"
#include "format/token_decoder.h"
#include "memory_text.h"
#include "pipeline/piece_decoder.h"
#include "require.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLeast = std::size_t{1} << 20;
// Decompress reads its text 2 MiB a piece.
constexpr std::size_t kPiece = std::size_t{2} << 20;

// Makes the input from the fuzzer's bytes read three at a time, from the start again when they run
// out: a kind, a value and a length code (up to 512 KiB). Kinds are a run of the value; bytes of a
// generator seeded by the value and the place; the value and its complement in turn; a copy of what
// was made a length before. The first byte makes the total 1 MiB and up to 255 * 37 bytes more.
std::string Generated(const std::uint8_t* data, std::size_t size)
{
    const std::size_t total = kLeast + std::size_t{data[0]} * 37;
    std::string bytes;
    bytes.reserve(total);
    for (std::size_t at = 1; bytes.size() < total; at += 3) {
        const std::uint8_t kind = data[at % size];
        // A quarter of the values are one of those whose runs are longest or shortest.
        constexpr std::uint8_t kStressing[] = {0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0, 0x33, 0xCC};
        const std::uint8_t given = data[(at + 1) % size];
        const std::uint8_t value = given < 64 ? kStressing[given % 8] : given;
        const std::uint8_t code = data[(at + 2) % size];
        const std::size_t length =
            std::min((std::size_t{1} + (code & 0x1F)) << (code >> 5) * 2, total - bytes.size());
        switch (kind % 4) {
        case 0:
            bytes.append(length, static_cast<char>(value));
            break;
        case 1: {
            std::minstd_rand random(value + 256 * static_cast<std::uint32_t>(at));
            for (std::size_t k = 0; k < length; ++k)
                bytes.push_back(static_cast<char>(random() >> 7));
            break;
        }
        case 2:
            for (std::size_t k = 0; k < length; ++k)
                bytes.push_back(static_cast<char>(k % 2 ? ~value : value));
            break;
        default: {
            const std::size_t from = bytes.size() - std::min(bytes.size(), length);
            for (std::size_t k = 0; k < length; ++k)
                bytes.push_back(from + k < bytes.size() ? bytes[from + k] : static_cast<char>(value));
        }
        }
    }
    return bytes;
}

// Renders the text of `bytes` on `path`, with the last space's line, in `room`.
std::string_view Rendered(const std::string& bytes, tavrel::CpuPath path, std::vector<char>& room)
{
    room.resize(bytes.size() * tavrel::ByteTokens::kSlot);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const char* end = tavrel::AppendGroupTokens(data, bytes.size(), room.data(), path);
    return {room.data(), static_cast<std::size_t>(end - room.data())};
}

std::string Decoded(std::string_view text, tavrel::CpuPath path)
{
    // One decoder serves every input, as starting its threads would take much of the time.
    static tavrel::PieceDecoder decoder(4, [] {}, kPiece, path);
    return tavrel::test::DecodedByPieces(decoder, tavrel::test::MemoryText(text));
}

}  // namespace

// The AVX2 and AVX-512 paths share one measuring and one rendering loop: the widest path stands
// for both. The decoder's paths are compared with each other by the decoder's own fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::string bytes = Generated(data, size);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    static std::vector<char> plainRoom;
    static std::vector<char> fastRoom;
    const tavrel::CpuPath widest = tavrel::AvailableCpuPaths().back();
    const std::string_view plain = Rendered(bytes, tavrel::CpuPath::Plain, plainRoom);
    for (const tavrel::CpuPath path : {tavrel::CpuPath::Plain, widest})
        REQUIRE(tavrel::OpenTokenTextLength(begin, bytes.size(), path) == static_cast<std::int64_t>(plain.size()));
    if (widest != tavrel::CpuPath::Plain)
        REQUIRE(Rendered(bytes, widest, fastRoom) == plain);
    REQUIRE(Decoded(plain.substr(0, plain.size() - tavrel::kClosingSpaceToken), widest) == bytes);
    return 0;
}
