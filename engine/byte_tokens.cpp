/*
 * Turns bytes into token text by table lookup. The text and length for each of the 256 byte values
 * are rendered once, on first use; after that, measuring only adds up lengths and rendering only
 * copies slots.
 */
#include "byte_tokens.h"

#include "bit_text.h"
#include "run_tokens.h"

#include <cstring>

namespace tavrel {

namespace {

ByteTokens BuildTable()
{
    ByteTokens table;
    for (int v = 0; v < 256; ++v) {
        TokenList tokens;
        // A following "0" closes the group's space run, so the scan emits its "b" too.
        std::string bits = BuffToBin(TMyByteArray{static_cast<std::uint8_t>(v)}) + "0";
        BinToRuns(bits, tokens, [] {});
        const std::string& text = tokens.Text();
        std::memcpy(table.text[v].data(), text.data(), text.size());
        table.length[v] = static_cast<std::uint8_t>(text.size());
    }
    return table;
}

}  // namespace

const ByteTokens& ByteTokenTable()
{
    static const ByteTokens table = BuildTable();
    return table;
}

std::int64_t OpenTokenTextLength(const std::uint8_t* bytes, std::size_t count)
{
    const auto& length = ByteTokenTable().length;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += length[bytes[i]];
    return total;
}

char* AppendGroupTokens(const std::uint8_t* bytes, std::size_t count, char* out)
{
    const ByteTokens& table = ByteTokenTable();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t v = bytes[i];
        // Copies a whole fixed-size slot but advances only by the real length, so the next text
        // overwrites the unused tail. The caller must therefore leave kSlot characters of room for
        // each input byte, however short its text.
        std::memcpy(out, table.text[v].data(), ByteTokens::kSlot);
        out += table.length[v];
    }
    return out;
}

}  // namespace tavrel
