// This fuzzer runs arbitrary text through the decoder, which must not crash; the plain path fed in
// small pieces, the fast path fed whole or in larger pieces, and the text decoded in pieces on
// several threads all give the same bytes or the same refusal naming the same line; the plain decoder of the tests
// agrees on which texts are refused; accepted bytes, as Compress renders them, give the text again.
// Besides arbitrary texts, it tries the right texts of arbitrary bytes, with at most one damage:
// runs of equal bytes, which the fast path takes a group's copy at a time, come only in long
// right texts.
#include "error_texts.h"
#include "format/byte_tokens.h"
#include "format/token_decoder.h"
#include "memory_text.h"
#include "pipeline/piece_decoder.h"
#include "require.h"
#include "token_codec.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Returns "bytes: " and the bytes, or "refused: " and what was said.
template <typename Decoder>
std::string Outcome(Decoder& decoder, std::string_view text, std::size_t piece)
{
    std::vector<std::uint8_t> out(tavrel::TokenDecoder::RoomFor(piece) + 1);
    std::string bytes = "bytes: ";
    try {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::string_view part = text.substr(at, piece);
            const std::size_t made = decoder.Feed(part, out.data());
            REQUIRE(made <= tavrel::TokenDecoder::RoomFor(part.size()));
            bytes.append(reinterpret_cast<const char*>(out.data()), made);
        }
        bytes.append(reinterpret_cast<const char*>(out.data()), decoder.Finish(out.data()));
    } catch (const tavrel::NotATokenText& e) {
        return "refused: " + tavrel::RefusalText(e);
    }
    return bytes;
}

// With the third byte even, the text is the rest of the input. With it odd, the text is the
// token text of the bytes after the sixth, where the fourth and fifth say which character is
// damaged and the sixth how: replaced by one of the text's characters or a stranger, cut out
// with up to 3 after it, or left as it is.
std::string TextOf(const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*>(data);
    if (data[2] % 2 == 0 || size < 6)
        return std::string(chars + 3, size - 3);
    std::string text = tavrel::test::PlainTokenTextOf(std::string_view(chars + 6, size - 6));
    if (text.empty())
        return text;
    const std::size_t at = (std::size_t{data[3]} << 8 | data[4]) * text.size() >> 16;
    const std::string damage = "ab0123456789\r\n x";
    if (data[5] < damage.size())
        text[at] = damage[data[5]];
    else if (data[5] < 2 * damage.size())
        text.erase(at, 1 + data[5] % 4);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::size_t largePiece = 64 + data[1] * 16;
    const std::string owned = TextOf(data, size);
    const std::string_view text = owned;
    const std::size_t whole = text.empty() ? 1 : text.size();

    tavrel::TokenDecoder plainDecoder(tavrel::CpuPath::Plain);
    const std::string plain = Outcome(plainDecoder, text, piece);
    for (const tavrel::CpuPath path : tavrel::AvailableCpuPaths()) {
        for (const std::size_t pieceSize : {whole, largePiece}) {
            tavrel::TokenDecoder decoder(path);
            REQUIRE(Outcome(decoder, text, pieceSize) == plain);
        }
        // The pieces are as long as the second byte says, so that their guesses and joins land
        // anywhere. One decoder for each path and size serves every input, as starting its threads
        // would take most of the time.
        constexpr std::size_t kPieceSizes[] = {1, 3, 5, 64, 1000};
        static std::unique_ptr<tavrel::PieceDecoder> decoders[3][std::size(kPieceSizes)];
        const std::size_t which = data[1] % std::size(kPieceSizes);
        std::unique_ptr<tavrel::PieceDecoder>& pieces = decoders[static_cast<int>(path)][which];
        if (!pieces)
            pieces = std::make_unique<tavrel::PieceDecoder>(3, [] {}, kPieceSizes[which], path);
        std::string outcome;
        try {
            outcome = "bytes: " + tavrel::test::DecodedByPieces(*pieces, tavrel::test::MemoryText(text, data[0] % 2 == 1));
        } catch (const tavrel::NotATokenText& e) {
            outcome = "refused: " + tavrel::RefusalText(e);
        }
        REQUIRE(outcome == plain);
    }

    tavrel::test::PlainTokenDecoder reference;
    std::string referenceBytes;
    const bool accepted = reference.Feed(text, referenceBytes) && reference.Finish(referenceBytes);
    REQUIRE(accepted == (plain.rfind("bytes: ", 0) == 0));
    if (!accepted)
        return 0;
    const std::string bytes = plain.substr(7);
    REQUIRE(bytes == referenceBytes);

    std::string rendered(bytes.size() * tavrel::ByteTokens::kSlot, '\0');
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const char* end = tavrel::AppendGroupTokens(begin, bytes.size(), rendered.data());
    rendered.resize(static_cast<std::size_t>(end - rendered.data()));
    if (!bytes.empty())
        rendered.resize(rendered.size() - tavrel::kClosingSpaceToken);
    REQUIRE(rendered == text);
    return 0;
}
