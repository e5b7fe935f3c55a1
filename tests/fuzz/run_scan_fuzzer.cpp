// The run scan on arbitrary byte strings, not only bit texts, against the plain scan.
#include "require.h"
#include "run_tokens.h"
#include "token_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    return 0;
}
