// The DIB form of an ICO entry: a bitmap header, colours for up to 8 bits a pixel, the colour
// rows and the 1-bit AND mask, both bottom-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "shell/context.hpp"

namespace zorvel {

// RGBA rows top to bottom. The colours' own alpha is kept if one pixel has alpha above 0;
// otherwise a pixel is opaque where its mask bit is 0 and transparent where it is 1. Handles
// uncompressed 4, 8, 24 and 32 bits a pixel; monochrome (1-bit) entries and anything else give
// none.
std::optional<shell::Icon> decode_dib_icon(std::span<const std::uint8_t> dib);

}  // namespace zorvel
