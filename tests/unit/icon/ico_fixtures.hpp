// Small ICO, DIB and PNG files made in memory for the icon tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zorvel::test {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// x, y from the top left corner.
using PixelFn = std::function<Rgba(std::uint32_t x, std::uint32_t y)>;
// True where the AND mask bit is 1 (the screen shows through).
using MaskFn = std::function<bool(std::uint32_t x, std::uint32_t y)>;

// An 8-bit PNG, RGBA or (with_alpha false) RGB.
Bytes make_png(std::uint32_t width, std::uint32_t height, const PixelFn& pixel,
               bool with_alpha = true);

// An ICO entry's DIB: bitmap header, palette (bits up to 8; each pixel's colour must be in it),
// colour rows and mask rows, both bottom-up. Below 32 bits the pixels' alpha is dropped.
Bytes make_dib(std::uint32_t width, std::uint32_t height, std::uint16_t bits, const PixelFn& pixel,
               const MaskFn& mask, const std::vector<Rgba>& palette = {});

struct IcoImage {
    std::uint32_t width;  // 256 is written as 0
    std::uint32_t height;
    std::uint16_t bits;
    Bytes data;
};

Bytes make_ico(const std::vector<IcoImage>& images);

// A picture of one colour, and a mask that hides nothing.
PixelFn solid(Rgba colour);
bool no_mask(std::uint32_t, std::uint32_t);

}  // namespace zorvel::test
