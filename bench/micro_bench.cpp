// Benchmarks the reference rendering and run scan against the table-driven fast path, and the
// decoder, on three kinds of input; the hot loops run on each CPU path (plain, AVX2, AVX-512).
#include "format/bit_text.h"
#include "cpu/cpu_path.h"
#include "file_to_bin.h"
#include "format/byte_tokens.h"
#include "format/run_tokens.h"
#include "format/token_decoder.h"
#include "memory_text.h"
#include "pipeline/piece_decoder.h"
#include "usable_cpus.h"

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

constexpr const char* kPathNames[] = {"plain", "avx2", "avx512"};

tavrel::CpuPath PathOf(const benchmark::State& state)
{
    return static_cast<tavrel::CpuPath>(state.range(1));
}

std::string LabelOf(const benchmark::State& state)
{
    return std::string(kPatternNames[state.range(0)]) + "/" + kPathNames[state.range(1)];
}

// Adds every pattern on every path this CPU has.
void PatternsAndPaths(benchmark::internal::Benchmark* benchmark)
{
    for (const tavrel::CpuPath path : tavrel::AvailableCpuPaths()) {
        for (int pattern = kRandom; pattern <= kZero; ++pattern)
            benchmark->Args({pattern, static_cast<int>(path)});
    }
}

constexpr std::size_t kInputBytes = std::size_t{1} << 20;
// kBlockBytes is as many bytes as the engine renders into one 1 MiB write block.
constexpr std::size_t kBlockBytes = (std::size_t{1} << 20) / tavrel::ByteTokens::kSlot;

void BM_BuffToBin(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), tavrel::test::kBlockLength);
    const tavrel::TMyByteArray buff(bytes.begin(), bytes.end());
    for (auto _ : state) {
        std::string bits = tavrel::BuffToBin(buff);
        benchmark::DoNotOptimize(bits);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buff.size()));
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetLabel(kPatternNames[state.range(0)]);
}

void BM_OpenTokenTextLength(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kInputBytes);
    for (auto _ : state) {
        std::int64_t length = tavrel::OpenTokenTextLength(bytes.data(), bytes.size(), PathOf(state));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetLabel(LabelOf(state));
}

void BM_AppendGroupTokens(benchmark::State& state)
{
    const auto bytes = Bytes(PatternOf(state), kBlockBytes);
    auto block = std::make_unique<char[]>(kBlockBytes * tavrel::ByteTokens::kSlot);
    std::int64_t written = 0;
    for (auto _ : state) {
        char* end = tavrel::AppendGroupTokens(bytes.data(), bytes.size(), block.get(), PathOf(state));
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
        written += end - block.get();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["out_bytes/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    state.SetLabel(LabelOf(state));
}

// Returns whole groups of token text, up to the 2 MiB Decompress reads at a time: fed again and
// again, it goes on as one text.
std::string TokenText(Pattern pattern)
{
    constexpr std::size_t kText = std::size_t{2} << 20;
    const auto bytes = Bytes(pattern, kText / 7);
    std::string text;
    char group[tavrel::ByteTokens::kSlot];
    for (const std::uint8_t byte : bytes) {
        const auto length = static_cast<std::size_t>(tavrel::AppendGroupTokens(&byte, 1, group) - group);
        if (text.size() + length > kText)
            break;
        text.append(group, length);
    }
    return text;
}

// Measures the decoder per character of token text, as it reads it.
void BM_TokenDecoder(benchmark::State& state)
{
    const std::string text = TokenText(PatternOf(state));
    std::vector<std::uint8_t> out(tavrel::TokenDecoder::RoomFor(text.size()) + 1);
    for (auto _ : state) {
        tavrel::TokenDecoder decoder(PathOf(state));
        const std::size_t made = decoder.Feed(text, out.data());
        benchmark::DoNotOptimize(made);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetLabel(LabelOf(state));
}

// Does the same on every core, in Decompress's pieces. "joined" is the share of the pieces that
// other threads decoded and the caller's took over: near one when the guesses pay, near zero
// when they fail.
void BM_PieceDecoder(benchmark::State& state)
{
    // A whole text of many pieces, without the last group's space, as Compress writes it.
    const std::string groups = TokenText(PatternOf(state));
    std::string text;
    for (int copy = 0; copy < 16; ++copy)
        text += groups;
    text.resize(text.size() - tavrel::kClosingSpaceToken);
    tavrel::PieceDecoder decoder(tavrel::UsableCpus(), [] {}, tavrel::PieceDecoder::kPieceSize, PathOf(state));
    const tavrel::TextSource source = tavrel::test::MemoryText(text);
    std::int64_t pieces = 0;
    for (auto _ : state) {
        const std::int64_t made = decoder.Decode(source, [](const std::uint8_t*, std::size_t) {}, [&pieces](std::size_t) {
            ++pieces;
        });
        benchmark::DoNotOptimize(made);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["joined"] = pieces > 0 ? static_cast<double>(decoder.JoinedPieces()) / static_cast<double>(pieces) : 0.0;
    state.SetLabel(LabelOf(state));
}

}  // namespace

BENCHMARK(BM_BuffToBin)->DenseRange(kRandom, kZero);
BENCHMARK(BM_FileToBin)->DenseRange(kRandom, kZero)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinToRuns)->DenseRange(kRandom, kZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTokenTextLength)->Apply(PatternsAndPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendGroupTokens)->Apply(PatternsAndPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenDecoder)->Apply(PatternsAndPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PieceDecoder)->Apply(PatternsAndPaths)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
