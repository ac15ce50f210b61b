// ICO files: the directory reader takes an icon file's entries only when every entry lies
// within the file, the choice of an entry follows its ranking (exact size, else the smallest
// larger, else the largest; deeper colours, then the first), and the icon made from the file
// has exactly the size asked for.
#include <cstdint>
#include <vector>

#include "ico_directory.hpp"
#include "property.hpp"
#include "window_icon.hpp"

namespace {

std::uint32_t u16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
std::uint64_t u32(const std::uint8_t* p) {
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
           std::uint64_t{p[3]} << 24;
}

// The entry to show at `size`, by brute force over the three groups.
const zorvel::IcoEntry* choose(const std::vector<zorvel::IcoEntry>& entries, std::uint32_t size) {
    auto better = [](const zorvel::IcoEntry& a, const zorvel::IcoEntry& b, bool smaller_area) {
        const std::uint64_t area_a = std::uint64_t{a.width} * a.height;
        const std::uint64_t area_b = std::uint64_t{b.width} * b.height;
        if (area_a != area_b) {
            return smaller_area ? area_a < area_b : area_a > area_b;
        }
        return a.bit_count > b.bit_count;
    };
    for (int group = 0; group < 3; ++group) {
        const zorvel::IcoEntry* best = nullptr;
        for (const auto& e : entries) {
            const bool exact = e.width == size && e.height == size;
            const bool larger = e.width >= size && e.height >= size;
            const int of = exact ? 0 : larger ? 1 : 2;
            if (of == group && (!best || better(e, *best, group != 2))) {
                best = &e;
            }
        }
        if (best) {
            return best;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the size asked for; the rest is the file.
    const int asked = static_cast<int>(data[0]) - 1;
    data += 1;
    size -= 1;
    const std::span<const std::uint8_t> ico(data, size);

    const auto entries = zorvel::read_ico_directory(ico);
    const bool header_ok = size >= 6 && u16(data) == 0 && u16(data + 2) == 1;
    const std::size_t count = header_ok ? u16(data + 4) : 0;
    bool all_inside = header_ok && count > 0 && size >= 6 + count * 16;
    for (std::size_t i = 0; all_inside && i < count; ++i) {
        const std::uint8_t* e = data + 6 + i * 16;
        all_inside = u32(e + 8) > 0 && u32(e + 12) + u32(e + 8) <= size;
    }
    PROPERTY(entries.has_value() == all_inside, "the directory was %s",
             entries ? "read, yet an entry lies outside the file" : "refused, yet it is whole");
    if (!entries) {
        return 0;
    }
    PROPERTY(entries->size() == count, "%zu entries of %zu", entries->size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 6 + i * 16;
        const zorvel::IcoEntry& entry = (*entries)[i];
        PROPERTY(entry.width == (e[0] == 0 ? 256u : e[0]) &&
                     entry.height == (e[1] == 0 ? 256u : e[1]) && entry.bit_count == u16(e + 6) &&
                     entry.data.data() == data + u32(e + 12) && entry.data.size() == u32(e + 8),
                 "entry %zu is not as the directory says", i);
    }
    const std::uint32_t side = asked < 1 ? 32u : static_cast<std::uint32_t>(asked);
    PROPERTY(zorvel::choose_ico_entry(*entries, side) == choose(*entries, side),
             "another entry chosen for %u pixels", side);

    if (auto icon = zorvel::icon_from_ico(ico, asked)) {
        PROPERTY(icon->width == side && icon->height == side &&
                     icon->rgba.size() == std::size_t{side} * side * 4,
                 "an icon of %ux%u (%zu bytes) for %u pixels", icon->width, icon->height,
                 icon->rgba.size(), side);
    }
    return 0;
}
