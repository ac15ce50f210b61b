/*
 * Gets a window icon from ICO bytes: picks the entry nearest the wanted side, decodes it as PNG or
 * DIB, and scales it to a square of that side unless it already is one.
 */
#include "window_icon.hpp"

#include <algorithm>

#include "dib_icon.hpp"
#include "embedded_icon_ico.hpp"
#include "ico_directory.hpp"
#include "shell/image_codec.hpp"

namespace zorvel {

namespace {

bool is_png(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() >= sizeof signature &&
           std::equal(std::begin(signature), std::end(signature), data.begin());
}

std::optional<shell::Icon> decode_entry(const IcoEntry& entry) {
    // An entry holding PNG bytes goes to the shell's image decoder; any other is read as a DIB.
    if (!is_png(entry.data)) {
        return decode_dib_icon(entry.data);
    }
    auto decoded = shell::decode_image(entry.data);
    if (decoded.is_error()) {
        return std::nullopt;
    }
    return decoded.release_value();
}

}  // namespace

std::optional<shell::Icon> load_default_window_icon() {
    return icon_from_ico(embedded_icon_ico(), large_icon_size);
}

std::optional<shell::Icon> icon_from_ico(std::span<const std::uint8_t> ico, int size) {
    // A size below 1 falls back to large_icon_size.
    const auto side = static_cast<std::uint32_t>(size < 1 ? large_icon_size : size);
    const auto entries = read_ico_directory(ico);
    if (!entries) {
        return std::nullopt;
    }
    const IcoEntry* entry = choose_ico_entry(*entries, side);
    // The entry is never null here, since read_ico_directory rejects a count of 0.
    auto image = entry ? decode_entry(*entry) : std::nullopt;
    if (!image || (image->width == side && image->height == side)) {
        return image;
    }
    auto scaled = shell::scale_image(*image, side, side);
    if (scaled.is_error()) {
        return std::nullopt;
    }
    return scaled.release_value();
}

}  // namespace zorvel
