// This fuzzer runs random file contents through the whole Compress command: what it shows must
// agree with the output file, and the output must decode back into the input. The reference block
// loop must render the same bytes as the plain rendering.
#include "compress.h"
#include "expected_texts.h"
#include "file_to_bin.h"
#include "format/bit_text.h"
#include "recording_view.h"
#include "require.h"
#include "token_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::filesystem::path g_folder;

void RemoveFolder()
{
    std::filesystem::remove_all(g_folder);
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-fuzz-XXXXXX").string();
    REQUIRE(::mkdtemp(pattern.data()) != nullptr);
    g_folder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto input = g_folder / "in.bin";
    const auto output = g_folder / "out.txt";
    std::ofstream(input, std::ios::binary | std::ios::trunc) << bytes;
    // Half the runs replace the previous output, the other half create it.
    if (size % 2 == 1)
        std::filesystem::remove(output);

    tavrel::test::RecordingView view(input.string(), output.string());
    tavrel::Compress(view.Request(), view);

    const std::string text = ReadAll(output);
    REQUIRE(view.shown == tavrel::test::ShownByCompress(bytes));

    tavrel::test::PlainTokenDecoder decoder;
    std::string decoded;
    REQUIRE(decoder.Feed(text, decoded));
    REQUIRE(decoder.Finish(decoded));
    REQUIRE(decoded == bytes);

    const std::string bits = tavrel::test::PlainBitText(bytes);
    REQUIRE(text == tavrel::test::PlainTokenText(bits));
    tavrel::test::MemoryStream stream(bytes);
    tavrel::TMyByteArray buffer(tavrel::test::kBlockLength);
    REQUIRE(tavrel::test::FileToBin(stream, static_cast<std::int64_t>(size), buffer) == bits);
    return 0;
}
