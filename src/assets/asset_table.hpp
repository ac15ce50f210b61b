// The shell's view of a packed asset table. It owns nothing but a reference to the constant
// records, keeps no state and may be used from any number of threads at once.
#pragma once

#include <span>

#include "asset_record.hpp"
#include "shell/assets.hpp"

namespace zorvel {

class AssetTable final : public shell::Assets {
  public:
    // `records` must be sorted by path (byte order) with unique paths, as the packer writes them.
    explicit AssetTable(std::span<const AssetRecord> records) : records_(records) {}

    void setup() override {}
    // Decompresses the record anew on every call; an undecodable record counts as missing.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
    void for_each(
        const std::function<void(std::string_view path, std::span<const std::uint8_t> stored)>&
            visit) const override;
    std::vector<std::string> csp_hashes(std::string_view html_path) const override;

  private:
    std::span<const AssetRecord> records_;
};

}  // namespace zorvel
