// Turning encoded pictures into RGBA pixels, and resizing them. Pure functions; any thread may
// call them.
#pragma once

#include <cstdint>
#include <span>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell {

// The largest picture decode_image makes: at most this many pixels a side, and in all.
inline constexpr std::uint32_t max_image_side = 16384;
inline constexpr std::uint64_t max_image_pixels = std::uint64_t{64} << 20;

// Decodes one encoded image (PNG, and the other formats the image library reads) into 8-bit
// RGBA, 4 bytes a pixel, rows top to bottom, no padding between rows. A picture larger than the
// bounds above is refused as soon as its size is read, before any pixel memory is taken.
Result<Icon> decode_image(std::span<const std::uint8_t> encoded);

// Resamples an RGBA image to width x height (both at least 1), weighting colours by their alpha
// so that transparent pixels leave no dark fringe.
Result<Icon> scale_image(const Icon& image, std::uint32_t width, std::uint32_t height);

}  // namespace shell
