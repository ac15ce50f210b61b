// The asset handler serving the generator page against its anchor: a one-shot Brotli decode
// (BrotliDecoderDecompress) of the same record into a fresh buffer of the page's size. The
// handler's own work (the fallback lookups, a decode into a buffer it sizes itself, the UTF-8
// check, the content type and the headers) should add no more than 15 % to the decode.
//
// The two run interleaved, call for call, the order turning each time, so that both meet the
// same caches and the same state of the allocator; each result is freed outside its timing.
// Printed: the median of each side and their ratio.
//
// Usage (after `cmake --build --preset default`): build/bench/assets/bench_assets
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "asset_table.hpp"
#include "brotli_decode.hpp"
#include "serve_asset.hpp"
#include "zorvel_asset_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kOrigin = "zorvel://app.localhost";
constexpr std::string_view kPage = "/zorvel-tune/index.html";

const zorvel::AssetRecord* page_record() {
    for (const zorvel::AssetRecord& record : zorvel::zorvel_asset_table()) {
        if (record.path == kPage) {
            return &record;
        }
    }
    return nullptr;
}

double median(std::vector<double> xs) {
    std::ranges::sort(xs);
    return xs[xs.size() / 2];
}

template <typename Work>
double time_ns(Work&& work) {
    auto start = Clock::now();
    auto result = work();
    auto end = Clock::now();
    benchmark::DoNotOptimize(result);
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// The request that the page's own links make, "/zorvel-tune/": found by the "/index.html"
// fallback after two misses.
void BM_GeneratorPageAgainstOneShotDecode(benchmark::State& state) {
    const zorvel::AssetRecord* record = page_record();
    auto page = record ? zorvel::brotli_decode(record->data) : std::nullopt;
    if (!page) {
        state.SkipWithError("the table holds no generator page");
        return;
    }
    const std::size_t size = page->size();
    zorvel::AssetTable table(zorvel::zorvel_asset_table());
    const std::string uri = std::string(kOrigin) + "/zorvel-tune/";

    auto serve = [&] { return zorvel::serve_asset(table, uri, kOrigin); };
    auto decode = [&] {
        std::vector<std::uint8_t> out(size);
        std::size_t decoded = out.size();
        if (BrotliDecoderDecompress(record->data.size(), record->data.data(), &decoded,
                                    out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
            decoded != size) {
            out.clear();
        }
        return out;
    };
    if (serve().body.size() != size || decode().size() != size) {
        state.SkipWithError("the handler or the decode gave other bytes than the page");
        return;
    }

    std::vector<double> handler_ns;
    std::vector<double> decode_ns;
    bool handler_first = true;
    for (auto _ : state) {
        if (handler_first) {
            handler_ns.push_back(time_ns(serve));
            decode_ns.push_back(time_ns(decode));
        } else {
            decode_ns.push_back(time_ns(decode));
            handler_ns.push_back(time_ns(serve));
        }
        handler_first = !handler_first;
    }
    double handler = median(handler_ns);
    double decoded = median(decode_ns);
    state.counters["handler_us"] = handler / 1000;
    state.counters["decode_us"] = decoded / 1000;
    state.counters["ratio"] = handler / decoded;
    state.SetLabel(std::string(kPage) + ", " + std::to_string(record->data.size()) + " -> " +
                   std::to_string(size) + " bytes");
}

BENCHMARK(BM_GeneratorPageAgainstOneShotDecode)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
