// The default window icon: the program's own ICO, read the way the target platform reads its
// icon resource for a window. Every failure leaves the program without a default icon; nothing
// is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "shell/context.hpp"

namespace zorvel {

// The size of a large icon in pixels, the size at which windows take their icon.
inline constexpr int large_icon_size = 32;

// The embedded icons/icon.ico at the large-icon size.
std::optional<shell::Icon> load_default_window_icon();

// The icon of an ICO file as a size x size RGBA image (a size below 1 counts as 32). It takes
// the entry of exactly that size, else the nearest larger one scaled down, else the largest
// smaller one scaled up. Entries may be PNG or DIB; a DIB whose colours carry no alpha at all
// takes its transparency from its mask, and a monochrome entry gives no icon, as monochrome
// icons are not supported.
std::optional<shell::Icon> icon_from_ico(std::span<const std::uint8_t> ico, int size);

}  // namespace zorvel
