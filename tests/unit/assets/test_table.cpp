/*
 * Helpers for the asset tests: Brotli compression of a text, plain copies between text and bytes,
 * and a TestTable that builds an AssetTable from a map of paths to stored bytes. The map's key
 * order sets the order of the records handed to the table.
 */
#include "test_table.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace zorvel::testing {

std::vector<std::uint8_t> compress(std::string_view text) {
    // The buffer starts at the encoder's largest possible output for this input, is filled at
    // quality 5 with the default window and generic mode, and is then shrunk to the bytes actually
    // written.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                               out.data())) {
        throw std::runtime_error("test fixture: compression failed");
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

namespace {

// Walks the map in key order, so the records come out sorted by path.
std::vector<AssetRecord> records_of(const std::map<std::string, std::vector<std::uint8_t>>& m) {
    std::vector<AssetRecord> records;
    for (const auto& [path, data] : m) {
        records.push_back({path, data});
    }
    return records;
}

}  // namespace

// Members are set up in declaration order, so stored_ holds the moved-in map before records_ is
// built from it, and records_ is complete before table_ is made from it.
TestTable::TestTable(std::map<std::string, std::vector<std::uint8_t>> stored)
    : stored_(std::move(stored)), records_(records_of(stored_)), table_(records_) {}

}  // namespace zorvel::testing
