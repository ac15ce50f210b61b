/*
 * Converts an uncompressed DIB icon entry into top-down RGBA. It checks the header, locates
 * palette, colour rows and mask, and expands each pixel to BGRA. Transparency comes from the mask
 * unless some pixel has alpha, and blue and red are swapped last.
 */
#include "dib_icon.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "little_endian.hpp"

namespace zorvel {

namespace {

// All fields read below lie within these 40 bytes; a longer header only moves the palette further
// in.
constexpr std::size_t min_header_size = 40;
constexpr std::uint32_t uncompressed = 0;
// Far above any icon; keeps a damaged header from asking for gigabytes.
constexpr std::int64_t max_side = 4096;

std::size_t row_stride(std::uint64_t width, std::uint64_t bits) {
    // Rows are padded to 4 bytes: width 5 at 4 bits is 20 bits, rounded up to 32 bits, so 4 bytes;
    // a 33-pixel mask row takes 8.
    return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

}  // namespace

std::optional<shell::Icon> decode_dib_icon(std::span<const std::uint8_t> dib) {
    if (dib.size() < min_header_size) {
        return std::nullopt;
    }
    const std::size_t header = read_u32le(dib, 0);
    const std::int64_t width = read_i32le(dib, 4);
    // The height covers the colour rows and the mask rows.
    const std::int64_t height = read_i32le(dib, 8) / 2;
    const std::uint16_t bits = read_u16le(dib, 14);
    const std::uint32_t compression = read_u32le(dib, 16);
    const std::uint32_t colours_used = read_u32le(dib, 32);
    if (header < min_header_size || header > dib.size() || width < 1 || height < 1 ||
        width > max_side || height > max_side || compression != uncompressed) {
        return std::nullopt;
    }
    // 1 bit a pixel is a monochrome icon, which has no colour bitmap: not supported.
    if (bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return std::nullopt;
    }

    std::size_t palette_size = 0;
    if (bits <= 8) {
        const std::size_t full = std::size_t{1} << bits;
        // A colours-used count of zero means the full palette, e.g. 256 entries or 1024 bytes at 8
        // bits.
        palette_size = colours_used == 0 ? full : colours_used;
        if (palette_size > full) {
            return std::nullopt;
        }
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t colour_stride = row_stride(w, bits);
    const std::size_t mask_stride = row_stride(w, 1);
    const std::size_t colours_at = header + palette_size * 4;
    const std::size_t mask_at = colours_at + colour_stride * h;
    // This single bound covers every read below, palette and mask included.
    if (mask_at + mask_stride * h > dib.size()) {
        return std::nullopt;
    }

    // Colours as blue, green, red, alpha, rows top to bottom; below 32 bits the alpha is 0.
    std::vector<std::uint8_t> bgra(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = colours_at + (h - 1 - y) * colour_stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* out = &bgra[(y * w + x) * 4];
            // At 24 and 32 bits, blue, green and red (and alpha) are copied as stored; at 24 bits
            // the alpha byte keeps the vector's 0.
            if (bits == 32 || bits == 24) {
                const std::size_t at = row + x * (bits / 8);
                std::copy_n(&dib[at], bits / 8, out);
                continue;
            }
            std::size_t index = 0;
            if (bits == 8) {
                index = dib[row + x];
            } else {
                const std::uint8_t pair = dib[row + x / 2];
                // At 4 bits the high nibble is the left pixel.
                index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            }
            if (index >= palette_size) {
                return std::nullopt;
            }
            // Palette entries are 4 bytes, but only blue, green and red are copied, so alpha stays
            // 0.
            std::copy_n(&dib[header + index * 4], 3, out);
        }
    }

    bool has_alpha = false;
    for (std::size_t i = 3; i < bgra.size() && !has_alpha; i += 4) {
        has_alpha = bgra[i] > 0;
    }
    // A 32-bit image whose alpha is 0 everywhere is treated like the lower depths and gets the
    // mask.
    if (!has_alpha) {
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t row = mask_at + (h - 1 - y) * mask_stride;
            for (std::size_t x = 0; x < w; ++x) {
                // Mask bits run from the high bit down: x=0 is bit 7 of the row's first byte.
                const bool transparent = (dib[row + x / 8] >> (7 - x % 8)) & 1;
                bgra[(y * w + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }

    shell::Icon icon;
    icon.width = static_cast<std::uint32_t>(w);
    icon.height = static_cast<std::uint32_t>(h);
    icon.rgba = std::move(bgra);
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        std::swap(icon.rgba[i], icon.rgba[i + 2]);
    }
    return icon;
}

}  // namespace zorvel
