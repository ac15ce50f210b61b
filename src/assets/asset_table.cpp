/*
 * Serves a record table through shell::Assets: lookups binary-search the sorted records and
 * decompress the hit, while for_each hands out the stored, still-compressed bytes.
 */
#include "asset_table.hpp"

#include <algorithm>

#include "brotli_decode.hpp"

namespace zorvel {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    // Depends on the byte-order sorting the constructor requires; with unsorted records the search
    // can miss a key that is present.
    auto it = std::ranges::lower_bound(records_, key, {}, &AssetRecord::path);
    if (it == records_.end() || it->path != key) {
        return std::nullopt;
    }
    return brotli_decode(it->data, it->size);
}

void AssetTable::for_each(
    const std::function<void(std::string_view path, std::span<const std::uint8_t> stored)>& visit)
    const {
    for (const AssetRecord& record : records_) {
        visit(record.path, record.data);
    }
}

// No content-security policy is configured, so there is nothing to hash.
std::vector<std::string> AssetTable::csp_hashes(std::string_view) const {
    return {};
}

}  // namespace zorvel
