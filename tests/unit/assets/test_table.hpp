// A table made by a test: records with chosen paths and stored bytes, for cases that the packer
// never writes (undecodable streams, a missing start page).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "asset_record.hpp"
#include "asset_table.hpp"

namespace zorvel::testing {

std::vector<std::uint8_t> compress(std::string_view text);
std::vector<std::uint8_t> bytes_of(std::string_view text);
std::string text_of(std::span<const std::uint8_t> bytes);

class TestTable {
  public:
    // Path to stored bytes; std::map keeps them in the byte order the table needs.
    explicit TestTable(std::map<std::string, std::vector<std::uint8_t>> stored);
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    const AssetTable& table() const { return table_; }

  private:
    std::map<std::string, std::vector<std::uint8_t>> stored_;
    std::vector<AssetRecord> records_;
    AssetTable table_;
};

}  // namespace zorvel::testing
