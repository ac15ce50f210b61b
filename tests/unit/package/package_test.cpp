// The application package as start-up builds it: fixed values, the asset table, the icon and the
// access rules, built on the context-creation thread.
#include <gtest/gtest.h>

#include "asset_table.hpp"
#include "context_thread.hpp"
#include "package.hpp"
#include "zorvel_asset_table.hpp"

namespace {

shell::Context built() {
    return zorvel::build_context_on_own_thread(
        std::make_unique<zorvel::AssetTable>(zorvel::zorvel_asset_table()));
}

TEST(package, configuration_and_information) {
    auto ctx = built();
    EXPECT_EQ(ctx.config.product_name, "Zorvel Tune");
    EXPECT_EQ(ctx.config.version, "1.0.0");
    EXPECT_EQ(ctx.config.identifier, "com.zarnek.zorveltune");
    EXPECT_EQ(ctx.config.frontend_dist, "../dist");
    EXPECT_EQ(ctx.config.bundle_icons,
              (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));
    EXPECT_TRUE(ctx.config.windows.empty());
    EXPECT_FALSE(ctx.config.csp.has_value());
    EXPECT_EQ(ctx.config.app_origin(), "zorvel://app.localhost");

    EXPECT_EQ(ctx.package_info.name, "Zorvel Tune");
    EXPECT_EQ(ctx.package_info.version, (shell::SemVer{1, 0, 0, "", ""}));
    EXPECT_EQ(ctx.package_info.authors, "ZARNEK");
    EXPECT_EQ(ctx.package_info.description, "Zorvel App \u2013 ZARNEK");
}

TEST(package, carries_the_asset_table_and_its_handler) {
    auto ctx = built();
    ASSERT_TRUE(ctx.assets);
    ASSERT_TRUE(ctx.asset_handler);
    EXPECT_TRUE(ctx.assets->get("/index.html").has_value());
    auto page = ctx.asset_handler(*ctx.assets, "zorvel://app.localhost/zorvel-tune/",
                                  ctx.config.app_origin());
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, ctx.assets->get("/zorvel-tune/index.html").value());
}

TEST(package, default_window_icon_is_the_32_px_image) {
    auto ctx = built();
    ASSERT_TRUE(ctx.default_window_icon.has_value());
    EXPECT_EQ(ctx.default_window_icon->width, 32u);
    EXPECT_EQ(ctx.default_window_icon->height, 32u);
    EXPECT_EQ(ctx.default_window_icon->rgba.size(), 32u * 32u * 4u);
}

TEST(package, access_rules_grant_the_default_sets_to_main_only) {
    auto ctx = built();
    EXPECT_EQ(ctx.access.manifests.size(), 11u);
    EXPECT_EQ(ctx.access.manifests.front().source, "core");
    EXPECT_EQ(ctx.access.manifests.back().source, "opener");
    EXPECT_EQ(ctx.access.commands.size(), 94u);
    EXPECT_TRUE(ctx.access.allows("window.title", "main", true));
    EXPECT_FALSE(ctx.access.allows("window.title", "main", false));
    EXPECT_FALSE(ctx.access.allows("window.set_title", "main", true));
    EXPECT_TRUE(ctx.access.url_in_scope("https://example.org/"));
    EXPECT_FALSE(ctx.access.url_in_scope("file:///etc/passwd"));
}

}  // namespace
