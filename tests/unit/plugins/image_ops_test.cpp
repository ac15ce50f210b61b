#include "image_ops.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace shell {
namespace {

TEST(image_ops, rgba_needs_four_bytes_a_pixel) {
    auto ok = image_from_rgba({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok.value().width, 2u);
    EXPECT_EQ(ok.value().height, 1u);
    EXPECT_EQ(ok.value().rgba.size(), 8u);

    EXPECT_EQ(image_from_rgba({1, 2, 3}, 1, 1).error().text(),
              "image: 1 x 1 pixels need 4 RGBA bytes, got 3");
    EXPECT_EQ(image_from_rgba({}, 0, 5).error().text(),
              "image: width and height must be at least 1, got 0 x 5");
    // 65536 x 65536 x 4 overflows 32 bits; the size check must not.
    EXPECT_TRUE(image_from_rgba({0, 0, 0, 0}, 65536, 65536).is_error());
}

TEST(image_ops, undecodable_bytes_and_missing_files_are_errors) {
    EXPECT_EQ(image_from_bytes({}).error().text(), "image: no bytes to decode");
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(image_from_bytes(junk).is_error());

    auto missing = image_from_file("/nonexistent/cover.png");
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().text(), "image: cannot open `/nonexistent/cover.png`");
    EXPECT_EQ(missing.error().os_code(), ENOENT);

    std::string path = ::testing::TempDir() + "not-an-image.png";
    std::ofstream(path) << "hello";
    auto bad = image_from_file(path);
    ASSERT_TRUE(bad.is_error());
    EXPECT_NE(bad.error().text().find("(file `" + path + "`)"), std::string::npos);
    std::remove(path.c_str());

    // Reading these would never end, or end only when memory does.
    for (const char* endless : {"/dev/zero", "/dev/urandom"}) {
        EXPECT_EQ(image_from_file(endless).error().text(),
                  "image: `" + std::string(endless) + "` is not a regular file");
    }
    EXPECT_EQ(image_from_file("/tmp").error().text(), "image: `/tmp` is not a regular file");
}

struct Other final : Resource {
    static constexpr std::string_view kKind = "menu";
    std::string_view kind() const override { return kKind; }
};

TEST(resource_table, handles_are_unique_and_closed_ones_are_refused) {
    ResourceTable table;
    auto a = table.add(std::make_shared<ImageResource>(Icon{{0, 0, 0, 0}, 1, 1}));
    auto b = table.add(std::make_shared<Other>());
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_TRUE(table.get<ImageResource>(a).has_value());
    EXPECT_EQ(table.get<ImageResource>(b).error().text(),
              "resource 2 is of kind `menu`, expected `image`");

    EXPECT_TRUE(table.close(a).has_value());
    EXPECT_EQ(table.get<ImageResource>(a).error().text(),
              "resource 1 does not exist: it was closed or never made");
    EXPECT_TRUE(table.close(a).is_error());
    // A new resource never reuses a closed handle.
    EXPECT_EQ(table.add(std::make_shared<Other>()), 3u);
    EXPECT_EQ(table.size(), 2u);
}

}  // namespace
}  // namespace shell
