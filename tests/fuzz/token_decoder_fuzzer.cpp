// Arbitrary text through the decoder, fed in pieces of a size the input picks: never a crash;
// either a refusal, on which the plain decoder of the tests agrees, or bytes whose token text,
// as Compress renders it, is the text again.
#include "format/byte_tokens.h"
#include "format/token_decoder.h"
#include "require.h"
#include "token_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    tavrel::TokenDecoder decoder;
    std::vector<std::uint8_t> out(tavrel::TokenDecoder::RoomFor(piece) + 1);
    std::string bytes;
    bool accepted = true;
    try {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::string_view part = text.substr(at, piece);
            const std::size_t made = decoder.Feed(part, out.data());
            REQUIRE(made <= tavrel::TokenDecoder::RoomFor(part.size()));
            bytes.append(reinterpret_cast<const char*>(out.data()), made);
        }
        bytes.append(reinterpret_cast<const char*>(out.data()), decoder.Finish(out.data()));
    } catch (const tavrel::NotATokenText&) {
        accepted = false;
    }

    tavrel::test::PlainTokenDecoder plain;
    std::string plainBytes;
    const bool plainAccepted = plain.Feed(text, plainBytes) && plain.Finish(plainBytes);
    REQUIRE(accepted == plainAccepted);
    if (!accepted)
        return 0;
    REQUIRE(bytes == plainBytes);

    std::string rendered(bytes.size() * tavrel::ByteTokens::kSlot, '\0');
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const char* end = tavrel::AppendGroupTokens(begin, bytes.size(), rendered.data());
    rendered.resize(static_cast<std::size_t>(end - rendered.data()));
    if (!bytes.empty())
        rendered.resize(rendered.size() - tavrel::kClosingSpaceToken);
    REQUIRE(rendered == text);
    return 0;
}
