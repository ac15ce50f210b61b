// The directory of an ICO file and the choice of the entry to show at a given size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvel {

struct IcoEntry {
    std::uint32_t width = 0;  // 1 to 256
    std::uint32_t height = 0;
    std::uint16_t bit_count = 0;
    std::span<const std::uint8_t> data;  // a PNG file or a DIB (header, colours, mask)
};

// The entries of an icon (not cursor) file; none when the header or any entry is out of bounds.
std::optional<std::vector<IcoEntry>> read_ico_directory(std::span<const std::uint8_t> ico);

// The entry of exactly size x size, else the smallest larger one, else the largest; among equal
// sizes the deepest colours, then the first. Null only for an empty list.
const IcoEntry* choose_ico_entry(const std::vector<IcoEntry>& entries, std::uint32_t size);

}  // namespace zorvel
