/*
 * Parses the 6-byte ICO header and its 16-byte entries into bounded views of each image, and ranks
 * entries to pick one for a requested side.
 */
#include "ico_directory.hpp"

#include <tuple>

#include "little_endian.hpp"

namespace zorvel {

namespace {

constexpr std::size_t header_size = 6;
constexpr std::size_t entry_size = 16;
constexpr std::uint16_t type_icon = 1;

}  // namespace

std::optional<std::vector<IcoEntry>> read_ico_directory(std::span<const std::uint8_t> ico) {
    // The reserved field must be 0 and the type 1, so cursor files are rejected.
    if (ico.size() < header_size || read_u16le(ico, 0) != 0 || read_u16le(ico, 2) != type_icon) {
        return std::nullopt;
    }
    const std::size_t count = read_u16le(ico, 4);
    if (count == 0 || ico.size() < header_size + count * entry_size) {
        return std::nullopt;
    }
    std::vector<IcoEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = header_size + i * entry_size;
        // These are 64-bit so that adding two 32-bit values from the file cannot wrap before the
        // bound test.
        const std::uint64_t bytes = read_u32le(ico, at + 8);
        const std::uint64_t offset = read_u32le(ico, at + 12);
        if (bytes == 0 || offset + bytes > ico.size()) {
            return std::nullopt;
        }
        IcoEntry entry;
        // A side of 256 pixels is written as 0.
        entry.width = ico[at] == 0 ? 256 : ico[at];
        entry.height = ico[at + 1] == 0 ? 256 : ico[at + 1];
        entry.bit_count = read_u16le(ico, at + 6);
        entry.data = ico.subspan(offset, bytes);
        entries.push_back(entry);
    }
    return entries;
}

const IcoEntry* choose_ico_entry(const std::vector<IcoEntry>& entries, std::uint32_t size) {
    // Ranks an entry: exact size first, then any larger one (smallest first), then smaller
    // ones (largest first); deeper colours break ties. Lower ranks win.
    auto rank = [size](const IcoEntry& e) {
        // Example for size 32: 16x16, 48x48 and 64x64 fall in groups 2, 1 and 1, so 48x48 wins by
        // smaller area. With only 16x16 and 24x24, both are in group 2 and the negated area makes
        // 24x24 win.
        const std::uint64_t area = std::uint64_t{e.width} * e.height;
        const bool exact = e.width == size && e.height == size;
        // A non-square entry counts as larger only when both sides reach the size.
        const bool larger = e.width >= size && e.height >= size;
        const int group = exact ? 0 : larger ? 1 : 2;
        const std::int64_t by_area =
            group == 2 ? -static_cast<std::int64_t>(area) : static_cast<std::int64_t>(area);
        return std::tuple(group, by_area, -int{e.bit_count});
    };
    const IcoEntry* best = nullptr;
    for (const IcoEntry& entry : entries) {
        // Strict "<" keeps the first of fully tied entries.
        if (!best || rank(entry) < rank(*best)) {
            best = &entry;
        }
    }
    return best;
}

}  // namespace zorvel
