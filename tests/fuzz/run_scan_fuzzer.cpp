// This fuzzer checks the run scan on arbitrary byte strings, not only bit texts, against the plain
// scan, and takes the same bytes as file bytes through the per-byte token path the command uses,
// on every CPU path, which must give the plain token text of their bit text while its last group
// is open.
#include "format/byte_tokens.h"
#include "format/run_tokens.h"
#include "require.h"
#include "token_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tavrel::TokenList tokens;
    std::size_t steps = 0;
    tavrel::BinToRuns(text, tokens, [&] { ++steps; });

    const std::string expected = tavrel::test::PlainTokenText(text);
    REQUIRE(tokens.Text() == expected);
    REQUIRE(tokens.Count() == static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')));
    REQUIRE(steps == (size == 0 ? 0 : size - 1));

    // A following "0" closes the last group's space, as the next byte would.
    const std::string open = tavrel::test::PlainTokenText(tavrel::test::PlainBitText(text) + "0");
    const auto out = std::make_unique<char[]>(size * tavrel::ByteTokens::kSlot + 1);
    for (const tavrel::CpuPath path : tavrel::AvailableCpuPaths()) {
        REQUIRE(tavrel::OpenTokenTextLength(data, size, path) == static_cast<std::int64_t>(open.size()));
        const char* end = tavrel::AppendGroupTokens(data, size, out.get(), path);
        REQUIRE(std::string_view(out.get(), static_cast<std::size_t>(end - out.get())) == open);
    }
    return 0;
}
