/*
 * Checks the permission manifests built from the command table: one manifest per source, in a
 * fixed order with core first and the opener last. Core only bundles other default sets. Every
 * other source holds an allow and a deny permission for each of its commands, and its default set
 * allows exactly the granted ones. The opener also carries allow-default-urls, which names no
 * command but holds the URL scope.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/access.hpp"
#include "shell/commands.hpp"

namespace {

using shell::PermissionManifest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// When no manifest has this source, this records a failure and still returns a reference, the
// first manifest, so the caller can go on.
const PermissionManifest& manifest_of(const std::vector<PermissionManifest>& manifests,
                                      std::string_view source) {
    for (const PermissionManifest& manifest : manifests) {
        if (manifest.source == source) {
            return manifest;
        }
    }
    ADD_FAILURE() << "no manifest " << source;
    return manifests.front();
}

// Returns nullptr when the manifest has no permission with that identifier; the callers assert
// against that before using the pointer.
const shell::Permission* permission_of(const PermissionManifest& manifest, std::string_view id) {
    for (const shell::Permission& permission : manifest.permissions) {
        if (permission.identifier == id) {
            return &permission;
        }
    }
    return nullptr;
}

TEST(Manifests, ComeInTheirFixedOrderEachWithAPlainDefaultSet) {
    const auto manifests = shell::build_manifests();
    std::vector<std::string> sources;
    for (const PermissionManifest& manifest : manifests) {
        sources.push_back(manifest.source);
        EXPECT_EQ(manifest.default_set.identifier, "default") << manifest.source;
        EXPECT_EQ(manifest.default_set.description, "") << manifest.source;
    }
    EXPECT_THAT(sources, ElementsAre("core", "app", "event", "image", "menu", "path", "resources",
                                     "tray", "webview", "window", "opener"));
}

TEST(Manifests, CoreDefaultSetIsTheNineBuiltinDefaultSets) {
    const auto manifests = shell::build_manifests();
    const PermissionManifest& core = manifest_of(manifests, "core");
    EXPECT_THAT(
        core.default_set.permissions,
        ElementsAre("app:default", "event:default", "image:default", "menu:default", "path:default",
                    "resources:default", "tray:default", "webview:default", "window:default"));
    // Core has no permissions of its own. Its default set names nine default sets, and the
    // opener's is not among them.
    EXPECT_THAT(core.permissions, IsEmpty());
}

// Each command of the table has its allow/deny pair, named with hyphens, in table order; the
// default set allows exactly the commands the table marks as granted.
TEST(Manifests, HoldAnAllowDenyPairPerCommandAndGrantTheTablesDefaults) {
    const auto manifests = shell::build_manifests();
    for (const PermissionManifest& manifest : manifests) {
        if (manifest.source == "core") {
            continue;
        }
        std::vector<std::string> expected_pairs;
        std::vector<std::string> expected_default;
        // Traced for window.toggle_maximize: underscores become hyphens, giving
        // allow-toggle-maximize and deny-toggle-maximize. The allow also goes into the default set
        // because the command is granted.
        for (const shell::Command& command : shell::commands_of(manifest.source)) {
            std::string hyphenated(command.command());
            std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
            expected_pairs.push_back("allow-" + hyphenated);
            expected_pairs.push_back("deny-" + hyphenated);
            if (command.granted()) {
                expected_default.push_back("allow-" + hyphenated);
            }
        }
        // The opener's extra permission comes after its command pairs and is part of its default
        // set too.
        if (manifest.source == "opener") {
            expected_pairs.push_back("allow-default-urls");
            expected_default.push_back("allow-default-urls");
        }
        std::vector<std::string> ids;
        for (const shell::Permission& permission : manifest.permissions) {
            ids.push_back(permission.identifier);
        }
        EXPECT_EQ(ids, expected_pairs) << manifest.source;
        EXPECT_EQ(manifest.default_set.permissions, expected_default) << manifest.source;
    }
}

TEST(Manifests, EachPermissionNamesItsOneCommand) {
    const auto manifests = shell::build_manifests();
    const PermissionManifest& window = manifest_of(manifests, "window");

    const shell::Permission* allow = permission_of(window, "allow-set-title");
    ASSERT_NE(allow, nullptr);
    EXPECT_THAT(allow->allow, ElementsAre("set_title"));
    EXPECT_THAT(allow->deny, IsEmpty());
    // Per-command permissions carry no scope: it compares equal to an empty Scope.
    EXPECT_EQ(allow->scope, shell::Scope{});

    const shell::Permission* deny = permission_of(window, "deny-toggle-maximize");
    ASSERT_NE(deny, nullptr);
    EXPECT_THAT(deny->allow, IsEmpty());
    EXPECT_THAT(deny->deny, ElementsAre("toggle_maximize"));

    EXPECT_THAT(window.default_set.permissions, ::testing::Contains("allow-toggle-maximize"));
    EXPECT_THAT(window.default_set.permissions,
                ::testing::Not(::testing::Contains("allow-set-title")));
}

TEST(Manifests, OpenerDefaultUrlsCarryTheScopeAndNoCommand) {
    const auto manifests = shell::build_manifests();
    const shell::Permission* urls =
        permission_of(manifest_of(manifests, "opener"), "allow-default-urls");
    ASSERT_NE(urls, nullptr);
    EXPECT_THAT(urls->allow, IsEmpty());
    EXPECT_THAT(urls->deny, IsEmpty());
    // The scope's allow list is compared as JSON with the four url objects, so their order counts.
    EXPECT_EQ(
        nlohmann::json(urls->scope.allow),
        nlohmann::json::parse(
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
    EXPECT_THAT(urls->scope.deny, IsEmpty());
}

// 145 commands give 290 allow/deny permissions, plus the opener's "allow-default-urls"; the
// eleven default sets come on top. With the 94 resolved commands the rules hold 385 entries.
TEST(Manifests, Totals) {
    const auto manifests = shell::build_manifests();
    std::size_t permissions = 0;
    // Only the permissions lists are summed; the default sets are held separately in default_set
    // and are not included.
    for (const PermissionManifest& manifest : manifests) {
        permissions += manifest.permissions.size();
    }
    EXPECT_EQ(shell::kCommands.size(), 145u);
    EXPECT_EQ(permissions, 291u);
    EXPECT_EQ(manifests.size(), 11u);

    auto rules = shell::build_access_rules(shell::default_capability("main"));
    ASSERT_TRUE(rules.has_value()) << rules.error().text();
    EXPECT_EQ(permissions + rules.value().commands.size(), 385u);
}

}  // namespace
