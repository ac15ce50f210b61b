// One file of an asset table as the build packs it: its absolute path and its bytes as one
// Brotli stream. Tables are constant data made by tools/pack-assets, sorted by path.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvel {

struct AssetRecord {
    std::string_view path;               // "/" + path below the folder, "/" separators
    std::span<const std::uint8_t> data;  // one complete Brotli stream of the file
    std::size_t size = 0;                // bytes of the file, so decoding allocates once
};

}  // namespace zorvel
