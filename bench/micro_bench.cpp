// Micro benchmarks of the reference rendering and run scan against the table-driven fast path,
// on the three kinds of input the end-to-end benchmark uses.
#include "format/bit_text.h"
#include "format/byte_tokens.h"
#include "format/run_tokens.h"
#include "format/token_decoder.h"
#include "file_to_bin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum Pattern { kRandom, kAlternating, kZero };

constexpr const char* kPatternNames[] = {"random", "0x55", "0x00"};

std::vector<std::uint8_t> Bytes(Pattern pattern, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count, pattern == kAlternating ? 0x55 : 0x00);
    if (pattern == kRandom) {
        std::mt19937 engine(20240601);
        std::uniform_int_distribution<int> byte(0, 255);
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(byte(engine)); });
    }
    return bytes;
}

Pattern PatternOf(const benchmark::State& state)
{
    return static_cast<Pattern>(state.range(0));
}

constexpr std::size_t kInputBytes = std::size_t{1} << 20;
// As many bytes as the engine renders into one 1 MiB write block.
constexpr std::size_t kBlockBytes = (std::size_t{1} << 20) / tavrel::ByteTokens::kSlot;

void BM_BuffToBin(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), tavrel::test::kBlockLength);
    const tavrel::TMyByteArray buff(bytes.begin(), bytes.end());
    for (auto _ : state) {
        std::string bits = tavrel::BuffToBin(buff);
        benchmark::DoNotOptimize(bits);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buff.size()));
    state.SetLabel(kPatternNames[state.range(0)]);
}

void BM_FileToBin(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kInputBytes);
    tavrel::TMyByteArray buff(tavrel::test::kBlockLength);
    for (auto _ : state) {
        tavrel::test::MemoryStream input(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        std::string bits = tavrel::test::FileToBin(input, static_cast<std::int64_t>(bytes.size()), buff);
        benchmark::DoNotOptimize(bits);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(kPatternNames[state.range(0)]);
}

void BM_BinToRuns(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kInputBytes);
    const std::string bits = tavrel::BuffToBin(tavrel::TMyByteArray(bytes.begin(), bytes.end()));
    std::int64_t steps = 0;
    for (auto _ : state) {
        tavrel::TokenList tokens;
        tavrel::BinToRuns(bits, tokens, [&steps] { ++steps; });
        benchmark::DoNotOptimize(tokens.Text().data());
    }
    benchmark::DoNotOptimize(steps);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(kPatternNames[state.range(0)]);
}

void BM_OpenTokenTextLength(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kInputBytes);
    for (auto _ : state) {
        std::int64_t length = tavrel::OpenTokenTextLength(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(kPatternNames[state.range(0)]);
}

void BM_AppendGroupTokens(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kBlockBytes);
    auto block = std::make_unique<char[]>(kBlockBytes * tavrel::ByteTokens::kSlot);
    std::int64_t written = 0;
    for (auto _ : state) {
        char* end = tavrel::AppendGroupTokens(bytes.data(), bytes.size(), block.get());
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
        written += end - block.get();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["out_bytes/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    state.SetLabel(kPatternNames[state.range(0)]);
}

// Per character of token text, as the decoder reads it.
void BM_TokenDecoder(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kBlockBytes);
    std::vector<char> text(bytes.size() * tavrel::ByteTokens::kSlot);
    const std::size_t length = tavrel::AppendGroupTokens(bytes.data(), bytes.size(), text.data()) - text.data() -
                               tavrel::kClosingSpaceToken;
    std::vector<std::uint8_t> out(tavrel::TokenDecoder::RoomFor(length) + 1);
    for (auto _ : state) {
        tavrel::TokenDecoder decoder;
        std::size_t made = decoder.Feed(std::string_view(text.data(), length), out.data());
        made += decoder.Finish(out.data() + made);
        benchmark::DoNotOptimize(made);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
    state.SetLabel(kPatternNames[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_BuffToBin)->DenseRange(kRandom, kZero);
BENCHMARK(BM_FileToBin)->DenseRange(kRandom, kZero)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinToRuns)->DenseRange(kRandom, kZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTokenTextLength)->DenseRange(kRandom, kZero)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendGroupTokens)->DenseRange(kRandom, kZero)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenDecoder)->DenseRange(kRandom, kZero)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
