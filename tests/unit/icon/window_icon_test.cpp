#include "window_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ico_fixtures.hpp"

namespace zorvel {
namespace {

using test::Bytes;
using test::IcoImage;
using test::make_dib;
using test::make_ico;
using test::make_png;
using test::no_mask;
using test::Rgba;
using test::solid;

Rgba pixel_at(const shell::Icon& icon, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * icon.width + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

// A picture in which every pixel differs: tells rows, columns and channels apart.
Rgba gradient(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 7),
            static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x)};
}

void expect_pixels(const shell::Icon& icon, const test::PixelFn& want) {
    for (std::uint32_t y = 0; y < icon.height; ++y) {
        for (std::uint32_t x = 0; x < icon.width; ++x) {
            ASSERT_EQ(pixel_at(icon, x, y), want(x, y)) << "pixel " << x << ", " << y;
        }
    }
}

std::optional<shell::Icon> one_entry_icon(std::uint32_t side, std::uint16_t bits, Bytes data) {
    return icon_from_ico(make_ico({{side, side, bits, std::move(data)}}), 32);
}

TEST(WindowIcon, EmbeddedIconLoadsAtLargeIconSize) {
    const auto icon = load_default_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
    // The rounded tile leaves the corner clear; the note's stem is opaque violet.
    EXPECT_EQ(pixel_at(*icon, 0, 0).a, 0);
    const Rgba stem = pixel_at(*icon, 14, 15);
    EXPECT_EQ(stem.a, 255);
    EXPECT_GT(stem.r, stem.g);
    EXPECT_GT(stem.b, stem.g);
}

TEST(WindowIcon, PngEntryIsDecodedToRgbaRows) {
    const auto icon = one_entry_icon(32, 32, make_png(32, 32, gradient));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    expect_pixels(*icon, gradient);
}

TEST(WindowIcon, OpaquePngEntryGetsFullAlpha) {
    const auto icon =
        one_entry_icon(32, 24, make_png(32, 32, solid({10, 20, 30, 0}), /*with_alpha=*/false));
    ASSERT_TRUE(icon);
    expect_pixels(*icon, solid({10, 20, 30, 255}));
}

TEST(WindowIcon, DibWithAlphaKeepsItsAlphaAndIgnoresTheMask) {
    // A mask that hides everything must not matter once the colours carry alpha.
    const auto icon = one_entry_icon(
        32, 32, make_dib(32, 32, 32, gradient, [](std::uint32_t, std::uint32_t) { return true; }));
    ASSERT_TRUE(icon);
    expect_pixels(*icon, gradient);
}

TEST(WindowIcon, DibWithAlphaInOnePixelOnlyKeepsAlpha) {
    auto pixel = [](std::uint32_t x, std::uint32_t y) {
        return Rgba{1, 2, 3, static_cast<std::uint8_t>(x == 31 && y == 31 ? 1 : 0)};
    };
    const auto icon = one_entry_icon(32, 32, make_dib(32, 32, 32, pixel, no_mask));
    ASSERT_TRUE(icon);
    expect_pixels(*icon, pixel);
}

// The mask's pattern differs between rows and columns, so a flipped or shifted mask shows.
bool corner_mask(std::uint32_t x, std::uint32_t y) {
    return x < 5 || y < 3 || x == y;
}

Rgba masked(Rgba colour, std::uint32_t x, std::uint32_t y) {
    colour.a = corner_mask(x, y) ? 0 : 255;
    return colour;
}

TEST(WindowIcon, DibWithoutAlphaTakesTransparencyFromTheMask) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::vector<Rgba> palette;
    };
    const std::vector<Rgba> two = {{200, 100, 50, 0}, {9, 8, 7, 0}};
    const Case cases[] = {
        {"32-bit, alpha 0", 32, {}},
        {"24-bit", 24, {}},
        {"8-bit palette", 8, two},
        {"4-bit palette", 4, two},
    };
    auto colour = [](std::uint32_t x, std::uint32_t y) {
        return (x + y) % 3 == 0 ? Rgba{200, 100, 50, 0} : Rgba{9, 8, 7, 0};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon =
            one_entry_icon(32, c.bits, make_dib(32, 32, c.bits, colour, corner_mask, c.palette));
        ASSERT_TRUE(icon);
        expect_pixels(*icon,
                      [&](std::uint32_t x, std::uint32_t y) { return masked(colour(x, y), x, y); });
    }
}

TEST(WindowIcon, BadOrUnsupportedIconsGiveNone) {
    const std::vector<Rgba> black_white = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    const Bytes good_dib = make_dib(32, 32, 32, gradient, no_mask);
    Bytes truncated_dib = good_dib;
    truncated_dib.resize(good_dib.size() - 1);  // the mask's last byte is missing
    Bytes compressed_dib = good_dib;
    compressed_dib[16] = 3;
    Bytes cursor = make_ico({{32, 32, 32, good_dib}});
    cursor[2] = 2;
    Bytes entry_past_end = make_ico({{32, 32, 32, good_dib}});
    entry_past_end.resize(entry_past_end.size() - 1);
    Bytes damaged_png = make_png(32, 32, gradient);
    damaged_png.resize(damaged_png.size() / 2);

    struct Case {
        std::string name;
        Bytes ico;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"garbage", Bytes(64, 0xAB)},
        {"no entries", make_ico({})},
        {"cursor file", cursor},
        {"entry data past the end", entry_past_end},
        {"monochrome entry",
         make_ico({{32, 32, 1, make_dib(32, 32, 1, solid({0, 0, 0, 0}), no_mask, black_white)}})},
        {"mask cut short", make_ico({{32, 32, 32, truncated_dib}})},
        {"compressed DIB", make_ico({{32, 32, 32, compressed_dib}})},
        {"garbage entry", make_ico({{32, 32, 32, Bytes(100, 0x11)}})},
        {"damaged PNG entry", make_ico({{32, 32, 32, damaged_png}})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(icon_from_ico(c.ico, 32)) << c.name;
    }
}

// Every entry is one colour, told apart by its red value: its side, 255 for 256.
IcoImage sized(std::uint32_t side) {
    const auto red = static_cast<std::uint8_t>(std::min(side, 255u));
    return {side, side, 32, make_dib(side, side, 32, solid({red, 1, 2, 255}), no_mask)};
}

TEST(WindowIcon, ChoosesExactThenNearestLargerThenLargestSmaller) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sides;
        int size;
        std::uint8_t chosen;
    };
    const Case cases[] = {
        {"exact size among others", {16, 64, 32, 48}, 32, 32},
        {"nearest larger, scaled down", {16, 128, 48, 64}, 32, 48},
        {"only larger", {256}, 32, 255},
        {"largest smaller, scaled up", {16, 24, 20}, 32, 24},
        {"size 0 counts as 32", {16, 32, 48}, 0, 32},
        {"negative size counts as 32", {16, 32, 48}, -4, 32},
        {"other size asked", {16, 32, 48}, 48, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IcoImage> images;
        for (std::uint32_t side : c.sides) {
            images.push_back(sized(side));
        }
        const auto icon = icon_from_ico(make_ico(images), c.size);
        ASSERT_TRUE(icon);
        const std::uint32_t want_side = c.size < 1 ? 32u : static_cast<std::uint32_t>(c.size);
        EXPECT_EQ(icon->width, want_side);
        EXPECT_EQ(icon->height, want_side);
        for (std::uint32_t y = 0; y < want_side; y += 7) {
            for (std::uint32_t x = 0; x < want_side; x += 5) {
                const Rgba p = pixel_at(*icon, x, y);
                ASSERT_EQ(p.r, c.chosen) << x << ", " << y;
                ASSERT_NEAR(p.g, 1, 1);
                ASSERT_NEAR(p.b, 2, 1);
                ASSERT_EQ(p.a, 255);
            }
        }
    }
}

TEST(WindowIcon, AmongEqualSizesTheDeeperColoursWin) {
    const std::vector<Rgba> palette = {{80, 0, 0, 0}};
    const auto icon =
        icon_from_ico(make_ico({
                          {32, 32, 8, make_dib(32, 32, 8, solid({80, 0, 0, 0}), no_mask, palette)},
                          {32, 32, 32, make_dib(32, 32, 32, solid({90, 0, 0, 255}), no_mask)},
                      }),
                      32);
    ASSERT_TRUE(icon);
    EXPECT_EQ(pixel_at(*icon, 3, 3), (Rgba{90, 0, 0, 255}));
}

TEST(WindowIcon, ScalingDownKeepsTransparentEdgesFreeOfDarkFringes) {
    // Left half transparent black, right half opaque white: a halved picture keeps white
    // where anything shows, as colours are weighted by their alpha.
    auto halves = [](std::uint32_t x, std::uint32_t) {
        return x < 33 ? Rgba{0, 0, 0, 0} : Rgba{255, 255, 255, 255};
    };
    const auto icon = icon_from_ico(make_ico({{64, 64, 32, make_png(64, 64, halves)}}), 32);
    ASSERT_TRUE(icon);
    for (std::uint32_t x = 0; x < 32; ++x) {
        const Rgba p = pixel_at(*icon, x, 10);
        if (p.a > 0) {
            EXPECT_GE(p.r, 250) << "column " << x;
        }
    }
    EXPECT_EQ(pixel_at(*icon, 0, 10).a, 0);
    EXPECT_EQ(pixel_at(*icon, 31, 10).a, 255);
    EXPECT_GT(pixel_at(*icon, 16, 10).a, 0);
    EXPECT_LT(pixel_at(*icon, 16, 10).a, 255);
}

}  // namespace
}  // namespace zorvel
