// Base64 of a body against memcpy of the same bytes; the ratio of the two rates is what counts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base64.hpp"

namespace {

std::vector<std::uint8_t> body(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::mt19937 random(1);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    return data;
}

void BM_Base64(benchmark::State& state) {
    auto in = body(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(zorvel::base64_encoded_size(in.size()));
    for (auto _ : state) {
        zorvel::base64_encode(in, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_Memcpy(benchmark::State& state) {
    auto in = body(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// 64 KiB stays in cache; 64 MiB is the relay's largest body.
BENCHMARK(BM_Base64)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
