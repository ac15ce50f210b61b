/*
 * Builds small image files in memory for the icon tests: PNGs from a pixel function, ICO-style
 * DIBs with colour and mask rows, and ICO containers that wrap prepared image data. make_png and
 * make_dib call the pixel function once per pixel, while make_ico only writes a directory of
 * entries and appends each entry's bytes in the same order. Integers are written low byte first,
 * except inside PNGs, which use big-endian.
 */
#include "ico_fixtures.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zorvel::test {

namespace {

// Writes the low 16 bits, low byte first; any higher bits of v are dropped.
void put_u16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// Big-endian, as PNG lengths, dimensions and checksums are.
void put_u32be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// A PNG chunk is its body length, the four-letter type, the body, and a CRC-32 over type and body
// together; the length counts neither the type nor the CRC.
void put_png_chunk(Bytes& out, const char* type, const Bytes& body) {
    put_u32be(out, static_cast<std::uint32_t>(body.size()));
    Bytes tagged(type, type + 4);
    tagged.insert(tagged.end(), body.begin(), body.end());
    out.insert(out.end(), tagged.begin(), tagged.end());
    put_u32be(out, static_cast<std::uint32_t>(crc32(0, tagged.data(), tagged.size())));
}

// Packs row values of `bits` each, most significant first, padded to 4 bytes.
void put_row(Bytes& out, const std::vector<std::uint32_t>& values, std::uint16_t bits) {
    Bytes row;
    // At 8 bits and over, each value takes bits / 8 bytes, low byte first, so a 24-bit value b | g
    // << 8 | r << 16 is written b, g, r and its top byte is dropped.
    if (bits >= 8) {
        for (std::uint32_t v : values) {
            for (int i = 0; i < bits / 8; ++i) {
                row.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        }
    } else {
        row.assign((values.size() * bits + 7) / 8, 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t bit = i * bits;
            // Below 8 bits, values are packed from the high bit down: with bits 1, value 3 goes to
            // bit 4 of byte 0, and with bits 4, value 1 fills the low half of byte 0.
            row[bit / 8] |= static_cast<std::uint8_t>(values[i] << (8 - bits - bit % 8));
        }
    }
    // Each row is padded with zeros to a multiple of 4 bytes: five 4-bit values take 3 bytes,
    // which become 4.
    row.resize((row.size() + 3) / 4 * 4, 0);
    out.insert(out.end(), row.begin(), row.end());
}

}  // namespace

Bytes make_png(std::uint32_t width, std::uint32_t height, const PixelFn& pixel, bool with_alpha) {
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b});
            if (with_alpha) {
                raw.push_back(p.a);
            }
        }
    }
    // The filtered rows go through one zlib compress call into a buffer of compressBound size,
    // which then shrinks to the real length; this zlib stream is the IDAT body.
    uLongf packed_size = compressBound(raw.size());
    Bytes packed(packed_size);
    if (compress(packed.data(), &packed_size, raw.data(), raw.size()) != Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    packed.resize(packed_size);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_u32be(ihdr, width);
    put_u32be(ihdr, height);
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then standard compression, standard filtering
    // and no interlace.
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(with_alpha ? 6 : 2), 0, 0, 0});
    put_png_chunk(png, "IHDR", ihdr);
    put_png_chunk(png, "IDAT", packed);
    put_png_chunk(png, "IEND", {});
    return png;
}

Bytes make_dib(std::uint32_t width, std::uint32_t height, std::uint16_t bits, const PixelFn& pixel,
               const MaskFn& mask, const std::vector<Rgba>& palette) {
    Bytes dib;
    // A 40-byte BITMAPINFOHEADER: width, doubled height, 1 plane, bit count, no compression, zero
    // image size and resolution, the palette length (only up to 8 bits) and zero important
    // colours.
    put_u32(dib, 40);
    put_u32(dib, width);
    put_u32(dib, height * 2);  // colour rows and mask rows
    put_u16(dib, 1);
    put_u16(dib, bits);
    put_u32(dib, 0);  // uncompressed
    put_u32(dib, 0);
    put_u32(dib, 0);
    put_u32(dib, 0);
    put_u32(dib, bits <= 8 ? static_cast<std::uint32_t>(palette.size()) : 0);
    put_u32(dib, 0);
    for (const Rgba& c : palette) {
        // Palette entries are stored as blue, green, red, then a zero byte.
        dib.insert(dib.end(), {c.b, c.g, c.r, 0});
    }
    // row counts down from height - 1 to 0, so the bottom row is written first.
    for (std::uint32_t row = height; row-- > 0;) {
        std::vector<std::uint32_t> values;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba p = pixel(x, row);
            if (bits > 8) {
                values.push_back(std::uint32_t{p.b} | p.g << 8 | p.r << 16 |
                                 std::uint32_t{p.a} << 24);
                continue;
            }
            // The palette lookup compares red, green and blue only, so a pixel's alpha is ignored,
            // and the first matching entry's index is used.
            const auto found = std::find_if(palette.begin(), palette.end(), [&](const Rgba& c) {
                return c.r == p.r && c.g == p.g && c.b == p.b;
            });
            if (found == palette.end()) {
                throw std::invalid_argument("colour not in the palette");
            }
            values.push_back(static_cast<std::uint32_t>(found - palette.begin()));
        }
        put_row(dib, values, bits);
    }
    // The AND mask follows as 1-bit rows, also bottom-up, each padded to 4 bytes like the colour
    // rows.
    for (std::uint32_t row = height; row-- > 0;) {
        std::vector<std::uint32_t> values;
        for (std::uint32_t x = 0; x < width; ++x) {
            values.push_back(mask(x, row) ? 1 : 0);
        }
        put_row(dib, values, 1);
    }
    return dib;
}

Bytes make_ico(const std::vector<IcoImage>& images) {
    Bytes ico;
    // Directory header: reserved 0, type 1, then the image count.
    put_u16(ico, 0);
    put_u16(ico, 1);
    put_u16(ico, static_cast<std::uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image; with two images,
    // the first starts at 38 and the second at 38 plus the first's size.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IcoImage& image : images) {
        // Width and height take one byte each, with 256 written as 0; the next two zeros are the
        // colour count and a reserved byte, followed by 1 plane.
        ico.push_back(static_cast<std::uint8_t>(image.width == 256 ? 0 : image.width));
        ico.push_back(static_cast<std::uint8_t>(image.height == 256 ? 0 : image.height));
        ico.push_back(0);
        ico.push_back(0);
        put_u16(ico, 1);
        put_u16(ico, image.bits);
        put_u32(ico, static_cast<std::uint32_t>(image.data.size()));
        put_u32(ico, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const IcoImage& image : images) {
        ico.insert(ico.end(), image.data.begin(), image.data.end());
    }
    return ico;
}

// The colour is captured by value, so the returned function does not depend on its argument
// staying alive.
PixelFn solid(Rgba colour) {
    return [colour](std::uint32_t, std::uint32_t) { return colour; };
}

bool no_mask(std::uint32_t, std::uint32_t) {
    return false;
}

}  // namespace zorvel::test
