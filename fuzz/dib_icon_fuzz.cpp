// The DIB form of an icon entry: any bytes give nothing or an image read exactly as a plain
// pixel-by-pixel reading of the bitmap gives it (4, 8, 24 or 32 bits a pixel, uncompressed,
// bottom-up rows padded to 4 bytes, the 1-bit mask for transparency when no colour has alpha).
#include <cstdint>
#include <optional>
#include <vector>

#include "dib_icon.hpp"
#include "property.hpp"

namespace {

// A little-endian 32-bit read, widened so the offset arithmetic below cannot wrap.
std::uint64_t u32(const std::uint8_t* p) {
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
           std::uint64_t{p[3]} << 24;
}
// The same bits read as a signed 32-bit value: 0xFFFFFFFF gives -1, so a negative width or height
// is refused.
std::int64_t i32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u32(p)));
}

// `bits` bits at bit position `at` of `row`, most significant first.
unsigned bits_at(const std::uint8_t* row, std::uint64_t at, unsigned bits) {
    // Here bits is 1, 4 or 8, so no field crosses a byte. With 4 bits, position 0 is the high
    // nibble of row[0] and position 4 the low one.
    return (row[at / 8] >> (8 - bits - at % 8)) & ((1u << bits) - 1);
}

std::optional<shell::Icon> read_plainly(const std::uint8_t* d, std::size_t size) {
    if (size < 40) {
        return std::nullopt;
    }
    const std::uint64_t header = u32(d);
    const std::int64_t width = i32(d + 4);
    // The stored height covers both colour and mask rows, so it is halved: 64 gives 32 rows, and
    // 65 also gives 32.
    const std::int64_t height = i32(d + 8) / 2;
    const unsigned bits = d[14] | d[15] << 8;
    const std::uint64_t used = u32(d + 32);
    // Offset 16 must be zero, that is, no compression, and the bit count at offset 14 must be 4,
    // 8, 24 or 32.
    if (header < 40 || header > size || width < 1 || height < 1 || width > 4096 || height > 4096 ||
        u32(d + 16) != 0 || (bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        return std::nullopt;
    }
    // Only 4 and 8 bits use a palette. A used count of 0 means the full 2^bits entries, 16 for 4
    // bits.
    const std::uint64_t colours = bits > 8 ? 0 : used == 0 ? (1u << bits) : used;
    if (bits <= 8 && colours > (1u << bits)) {
        return std::nullopt;
    }
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // Rows pad to 4 bytes. Three pixels at 24 bits are 72 bits, so (72 + 31) / 32 * 4 = 12 bytes;
    // the 1-bit mask row of 3 pixels takes 4.
    const std::uint64_t stride = (w * bits + 31) / 32 * 4;
    const std::uint64_t mask_stride = (w + 31) / 32 * 4;
    const std::uint64_t pixels_at = header + colours * 4;
    const std::uint64_t mask_at = pixels_at + stride * h;
    // Sides are at most 4096, so these 64-bit sums cannot overflow; the mask must fit in the input
    // as well.
    if (mask_at + mask_stride * h > size) {
        return std::nullopt;
    }
    shell::Icon icon;
    icon.width = static_cast<std::uint32_t>(w);
    icon.height = static_cast<std::uint32_t>(h);
    icon.rgba.resize(w * h * 4);
    bool any_alpha = false;
    for (std::uint64_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up: output row 0 reads the last stored row.
        const std::uint8_t* row = d + pixels_at + (h - 1 - y) * stride;
        for (std::uint64_t x = 0; x < w; ++x) {
            const std::uint8_t* bgra;
            std::uint8_t alpha = 0;
            if (bits >= 24) {
                bgra = row + x * (bits / 8);
                alpha = bits == 32 ? bgra[3] : 0;
            } else {
                const unsigned index = bits_at(row, x * bits, bits);
                // An index past the palette refuses the whole image.
                if (index >= colours) {
                    return std::nullopt;
                }
                bgra = d + header + index * 4;
            }
            std::uint8_t* out = &icon.rgba[(y * w + x) * 4];
            out[0] = bgra[2];
            out[1] = bgra[1];
            out[2] = bgra[0];
            out[3] = alpha;
            any_alpha = any_alpha || alpha > 0;
        }
    }
    // The mask is used only when no pixel has alpha: a set bit gives 0, transparent, and a clear
    // bit gives 255.
    if (!any_alpha) {
        for (std::uint64_t y = 0; y < h; ++y) {
            const std::uint8_t* row = d + mask_at + (h - 1 - y) * mask_stride;
            for (std::uint64_t x = 0; x < w; ++x) {
                icon.rgba[(y * w + x) * 4 + 3] = bits_at(row, x, 1) ? 0 : 255;
            }
        }
    }
    return icon;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = zorvel::decode_dib_icon(std::span(data, size));
    const auto expected = read_plainly(data, size);
    PROPERTY(decoded.has_value() == expected.has_value(), "%zu bytes %s", size,
             decoded ? "decoded, yet they are no DIB icon" : "refused, yet they are a DIB icon");
    if (decoded) {
        PROPERTY(decoded->width == expected->width && decoded->height == expected->height &&
                     decoded->rgba == expected->rgba,
                 "a %ux%u icon read otherwise", expected->width, expected->height);
    }
    return 0;
}
