// Turning encoded pictures into RGBA pixels, and resizing them. Pure functions; any thread may
// call them.
#pragma once

#include <cstdint>
#include <span>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell {

// Decodes one encoded image (PNG, and the other formats the image library reads) into 8-bit
// RGBA, 4 bytes a pixel, rows top to bottom, no padding between rows.
Result<Icon> decode_image(std::span<const std::uint8_t> encoded);

// Resamples an RGBA image to width x height (both at least 1), weighting colours by their alpha
// so that transparent pixels leave no dark fringe.
Result<Icon> scale_image(const Icon& image, std::uint32_t width, std::uint32_t height);

}  // namespace shell
