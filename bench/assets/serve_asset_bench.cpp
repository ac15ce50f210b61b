// Serving the generator page through the asset handler against decoding its Brotli stream
// alone: the handler's own work (fallback lookups, UTF-8 check, content type, headers) should
// add no more than a fifth to the decode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "asset_table.hpp"
#include "brotli_decode.hpp"
#include "serve_asset.hpp"
#include "zorvel_asset_table.hpp"

namespace {

constexpr std::string_view kOrigin = "zorvel://app.localhost";

// The generator page, or the largest HTML record while the pages are still being written.
const zorvel::AssetRecord* page_record() {
    std::span<const zorvel::AssetRecord> records = zorvel::zorvel_asset_table();
    const zorvel::AssetRecord* best = nullptr;
    for (const zorvel::AssetRecord& record : records) {
        if (record.path == "/zorvel-tune/index.html") {
            return &record;
        }
        if (record.path.ends_with(".html") && (!best || record.data.size() > best->data.size())) {
            best = &record;
        }
    }
    return best;
}

void label(benchmark::State& state, const zorvel::AssetRecord& record, std::size_t size) {
    state.SetLabel(std::string(record.path) + ", " + std::to_string(record.data.size()) + " -> " +
                   std::to_string(size) + " bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_DecodeOnly(benchmark::State& state) {
    const zorvel::AssetRecord* record = page_record();
    if (!record) {
        state.SkipWithError("the table holds no HTML record");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = zorvel::brotli_decode(record->data);
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    label(state, *record, size);
}

// The request that the page's own links make: "/zorvel-tune/", found by the "/index.html"
// fallback after two misses.
void BM_ServeGeneratorPage(benchmark::State& state) {
    const zorvel::AssetRecord* record = page_record();
    if (!record) {
        state.SkipWithError("the table holds no HTML record");
        return;
    }
    zorvel::AssetTable table(zorvel::zorvel_asset_table());
    std::string uri = std::string(kOrigin) + std::string(record->path);
    if (uri.ends_with("/index.html")) {
        uri.resize(uri.size() - std::string_view("index.html").size());
    }
    std::size_t size = 0;
    for (auto _ : state) {
        shell::AssetResponse response = zorvel::serve_asset(table, uri, kOrigin);
        size = response.body.size();
        benchmark::DoNotOptimize(response);
    }
    label(state, *record, size);
}

BENCHMARK(BM_DecodeOnly);
BENCHMARK(BM_ServeGeneratorPage);

}  // namespace

BENCHMARK_MAIN();
