/*
 * Tests decode_image and scale_image. Decoded pictures come back as packed RGBA rows, and broken
 * input and pictures beyond the size bounds become errors whose text begins with "image: ".
 * Scaling checks its target sizes and its pixel buffer. The oversize cases build files whose
 * headers claim large sizes without holding that many pixels, so they must be refused from the
 * header alone.
 */
#include "shell/image_codec.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "ico_fixtures.hpp"

namespace shell {
namespace {

using zorvel::test::make_png;
using zorvel::test::Rgba;

TEST(ImageCodec, DecodesPngToPackedRgbaRows) {
    // An odd width makes the library pad its rows; the result must not carry the padding.
    auto pixel = [](std::uint32_t x, std::uint32_t y) {
        return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77,
                    static_cast<std::uint8_t>(x * y)};
    };
    for (bool with_alpha : {true, false}) {
        SCOPED_TRACE(with_alpha ? "RGBA" : "RGB");
        auto decoded = decode_image(make_png(5, 3, pixel, with_alpha));
        ASSERT_TRUE(decoded) << decoded.error().text();
        const Icon& icon = decoded.value();
        ASSERT_EQ(icon.width, 5u);
        ASSERT_EQ(icon.height, 3u);
        ASSERT_EQ(icon.rgba.size(), 5u * 3u * 4u);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                // Rows follow one another with no gap, so pixel (x, y) starts at (y * 5 + x) * 4,
                // and an RGB input's alpha comes back as 255.
                const std::uint8_t* p = &icon.rgba[(y * 5 + x) * 4];
                const Rgba want = pixel(x, y);
                EXPECT_EQ(p[0], want.r);
                EXPECT_EQ(p[1], want.g);
                EXPECT_EQ(p[2], want.b);
                EXPECT_EQ(p[3], with_alpha ? want.a : 255);
            }
        }
    }
}

// A PNG whose chunks are all whole and sound but whose image data stops halfway.
std::vector<std::uint8_t> png_with_short_image_data() {
    auto png = make_png(16, 16, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 31 + y), static_cast<std::uint8_t>(y * 17),
                    static_cast<std::uint8_t>(x ^ y), 200};
    });
    // The IHDR chunk takes 25 bytes (4 length, 4 type, 13 data, 4 CRC), so IDAT's length field
    // starts at byte 33.
    const std::size_t idat = 8 + 25;  // after the signature and IHDR
    // Only the low two length bytes are read; the compressed data of a 16 x 16 image stays far
    // below 65536 bytes, so the high two are zero.
    const std::size_t length = std::size_t{png[idat + 2]} << 8 | png[idat + 3];
    const std::size_t kept = length / 2;
    // Keeps the signature, IHDR, and IDAT's length, type and first half of its data; the length is
    // then rewritten and a fresh CRC over the type and kept data appended, so every chunk still
    // checks out.
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(idat + 8 + kept));
    cut[idat + 2] = static_cast<std::uint8_t>(kept >> 8);
    cut[idat + 3] = static_cast<std::uint8_t>(kept);
    const auto crc = static_cast<std::uint32_t>(crc32(0, &cut[idat + 4], 4 + kept));
    for (int shift = 24; shift >= 0; shift -= 8) {
        cut.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    // The last 12 bytes of the full file are the empty IEND chunk.
    cut.insert(cut.end(), png.end() - 12, png.end());  // IEND
    return cut;
}

TEST(ImageCodec, UndecodableInputIsAnError) {
    const std::vector<std::uint8_t> garbage(40, 0x5A);
    auto cut_off = make_png(4, 4, [](std::uint32_t, std::uint32_t) { return Rgba{1, 2, 3, 4}; });
    // Cutting 20 bytes removes IEND, IDAT's CRC and the last four bytes of its data, leaving a
    // file that ends partway through a chunk.
    cut_off.resize(cut_off.size() - 20);
    for (const auto& input :
         {std::vector<std::uint8_t>{}, garbage, cut_off, png_with_short_image_data()}) {
        auto decoded = decode_image(input);
        ASSERT_TRUE(decoded.is_error());
        // rfind from position 0 can only match at the start, so this checks that the error text
        // begins with "image: ".
        EXPECT_EQ(decoded.error().text().rfind("image: ", 0), 0u) << decoded.error().text();
    }
}

// The bytes of a hex text.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two hex digits at a time; a trailing odd digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

void put_u32be(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// A whole, well-formed PNG of one pixel whose header claims width x height.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
    auto png = make_png(1, 1, [](std::uint32_t, std::uint32_t) { return Rgba{9, 9, 9, 255}; });
    // IHDR's width is at byte 16 and its height at 20; its CRC at 29 covers the 4 type bytes and
    // 13 data bytes starting at 12, and is recomputed so the chunk stays valid while the data
    // still holds one pixel.
    put_u32be(png, 16, width);
    put_u32be(png, 20, height);
    put_u32be(png, 29, static_cast<std::uint32_t>(crc32(0, &png[12], 17)));
    return png;
}

// The header of a 24-bit BMP of width x height, with a little of its pixel data.
std::vector<std::uint8_t> bmp_claiming(std::uint32_t width, std::uint32_t height) {
    // BMP file header: "BM", file size 154, reserved zeros, pixel data at offset 54, then a
    // 40-byte info header whose width and height follow, low byte first.
    std::vector<std::uint8_t> bmp = {'B', 'M', 154, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    for (std::uint32_t v : {width, height}) {
        for (int i = 0; i < 4; ++i) {
            bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    // 1 plane and 24 bits per pixel; the rest of the info header stays zero, and the file is
    // padded to its stated 154 bytes, leaving 100 bytes of pixel data.
    const std::vector<std::uint8_t> rest = {1, 0, 24, 0};
    bmp.insert(bmp.end(), rest.begin(), rest.end());
    bmp.resize(154, 0);
    return bmp;
}

// A 43-byte GIF whose logical screen is 12000 x 12000 and whose only frame is one pixel.
constexpr std::string_view huge_screen_gif =
    "474946383961e02ee02e800000ffffff00000021f90401000000002c00000000010001000002024401003b";

TEST(ImageCodec, RefusesPicturesBeyondTheBoundsBeforeDecodingThem) {
    auto widest_gif = from_hex(huge_screen_gif);
    // Bytes 6 to 9 of a GIF are the logical screen width and height, two bytes each, so filling
    // them with 0xFF claims 65535 x 65535.
    std::fill(widest_gif.begin() + 6, widest_gif.begin() + 10, 0xFF);
    const auto one_row = [](std::uint32_t x, std::uint32_t) {
        return Rgba{static_cast<std::uint8_t>(x), 0, 0, 255};
    };
    // Each case breaks a bound: a side of max_image_side + 1, or a total over 67108864 pixels with
    // both sides within bounds, as 8193 * 8193 = 67125249.
    const struct {
        const char* name;
        std::vector<std::uint8_t> encoded;
        const char* size;
    } cases[] = {
        {"GIF, logical screen 12000 x 12000", from_hex(huge_screen_gif), "12000 x 12000"},
        {"GIF, logical screen 65535 x 65535", widest_gif, "65535 x 65535"},
        {"PNG, one pixel too wide", make_png(max_image_side + 1, 1, one_row), "16385 x 1"},
        {"PNG, one pixel too tall", make_png(1, max_image_side + 1, one_row), "1 x 16385"},
        {"PNG, over 64 M pixels", png_claiming(8193, 8193), "8193 x 8193"},
        {"PNG, 4 G pixels", png_claiming(65536, 65536), "65536 x 65536"},
        {"BMP, 20000 x 20000", bmp_claiming(20000, 20000), "20000 x 20000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_image(c.encoded);
        ASSERT_TRUE(decoded.is_error());
        EXPECT_EQ(decoded.error().text(),
                  std::string("image: a picture of ") + c.size +
                      " pixels is too large (at most 16384 pixels a side and 67108864 pixels in "
                      "all)");
    }
}

TEST(ImageCodec, DecodesPicturesAtTheBounds) {
    const auto one_row = [](std::uint32_t x, std::uint32_t) {
        return Rgba{static_cast<std::uint8_t>(x), 0, 0, 255};
    };
    // A 16384 x 2 and a 2 x 16384 picture sit exactly on the side bound, with 32768 pixels each,
    // far under the total bound.
    for (auto [width, height] : {std::pair{max_image_side, 2u}, std::pair{2u, max_image_side}}) {
        auto decoded = decode_image(make_png(width, height, one_row));
        ASSERT_TRUE(decoded) << decoded.error().text();
        EXPECT_EQ(decoded.value().width, width);
        EXPECT_EQ(decoded.value().height, height);
    }
}

TEST(ImageCodec, ScalesToTheAskedSize) {
    // A 6 x 4 picture of opaque pixels with red 200; after scaling to 3 x 9, the first pixel must
    // still have red 200 and alpha 255.
    Icon icon{std::vector<std::uint8_t>(6 * 4 * 4, 0), 6, 4};
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        icon.rgba[i] = 200;
        icon.rgba[i + 3] = 255;
    }
    auto scaled = scale_image(icon, 3, 9);
    ASSERT_TRUE(scaled) << scaled.error().text();
    EXPECT_EQ(scaled.value().width, 3u);
    EXPECT_EQ(scaled.value().height, 9u);
    ASSERT_EQ(scaled.value().rgba.size(), 3u * 9u * 4u);
    EXPECT_EQ(scaled.value().rgba[0], 200);
    EXPECT_EQ(scaled.value().rgba[3], 255);
}

TEST(ImageCodec, ScalingRefusesBadSizes) {
    // A 2 x 2 picture needs 16 bytes; zero target sizes, a 15-byte buffer and an empty Icon must
    // each give an error.
    const Icon icon{std::vector<std::uint8_t>(16, 0), 2, 2};
    EXPECT_TRUE(scale_image(icon, 0, 4).is_error());
    EXPECT_TRUE(scale_image(icon, 4, 0).is_error());
    const Icon short_pixels{std::vector<std::uint8_t>(15, 0), 2, 2};
    EXPECT_TRUE(scale_image(short_pixels, 4, 4).is_error());
    EXPECT_TRUE(scale_image(Icon{}, 4, 4).is_error());
}

}  // namespace
}  // namespace shell
