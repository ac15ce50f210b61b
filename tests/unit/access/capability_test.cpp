/*
 * Checks how a capability becomes access rules. The default capability for `main` resolves through
 * the permission manifests into one rule per granted command; each rule carries the window pattern
 * and the local-only flag. rules.allows takes a command, a window label, whether the document is
 * local and, optionally, an origin that only the remote grants look at. Also covered: a deny beats
 * an allow, the opener's URL scope comes from the manifests, unknown permission references fail
 * the build, and sets that name each other in a circle still resolve.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/access.hpp"
#include "shell/commands.hpp"

namespace {

using shell::AccessRules;
using shell::Capability;

// If the default capability fails to build, this records a failure and returns empty rules, so
// each test below fails on its own expectations rather than aborting.
AccessRules main_rules() {
    auto rules = shell::build_access_rules(shell::default_capability("main"));
    if (!rules) {
        ADD_FAILURE() << rules.error().text();
        return {};
    }
    return rules.release_value();
}

// The iteration order of rules.commands must equal the order of the granted entries in kCommands;
// the count and the first and last names are pinned as well.
TEST(Capability, ResolvesExactlyTheGrantedCommandsInNameOrder) {
    const AccessRules rules = main_rules();
    std::vector<std::string> expected;
    for (const shell::Command& command : shell::kCommands) {
        if (command.granted()) {
            expected.emplace_back(command.name);
        }
    }
    std::vector<std::string> resolved;
    for (const auto& [name, rule] : rules.commands) {
        resolved.push_back(name);
        // Each rule keeps the capability's window pattern as source text and the capability's
        // local-only flag, which is true for the default capability.
        EXPECT_EQ(rule.window.source(), "main") << name;
        EXPECT_TRUE(rule.local_only) << name;
    }
    EXPECT_EQ(resolved, expected);
    EXPECT_EQ(resolved.size(), 94u);
    EXPECT_EQ(resolved.front(), "app.bundle_type");
    EXPECT_EQ(resolved.back(), "window.toggle_maximize");
}

TEST(Capability, AllowsGrantedCommandsOnlyToLocalDocumentsOfMain) {
    const AccessRules rules = main_rules();
    struct Case {
        std::string_view command;
        std::string_view window;
        bool local;
        bool allowed;
    };
    // A call is allowed only when all three hold: the command is granted, the label is exactly
    // main, and the document is local.
    const Case cases[] = {
        {"window.title", "main", true, true},
        {"window.inner_size", "main", true, true},
        {"window.is_maximized", "main", true, true},
        {"window.toggle_maximize", "main", true, true},
        {"opener.open_url", "main", true, true},
        {"opener.reveal_item", "main", true, true},
        {"resources.close", "main", true, true},
        // a remote document gets no plug-in command
        {"window.title", "main", false, false},
        {"opener.open_url", "main", false, false},
        // other windows get nothing; the label is matched whole
        {"window.title", "other", true, false},
        {"window.title", "main2", true, false},
        {"window.title", "Main", true, false},
        {"window.title", "", true, false},
        // commands outside the default sets
        {"window.set_title", "main", true, false},
        {"window.set_size", "main", true, false},
        {"window.close", "main", true, false},
        {"window.create", "main", true, false},
        {"webview.create", "main", true, false},
        // unknown names, and the application's own commands, are not granted here
        {"window.nope", "main", true, false},
        {"foo", "main", true, false},
        {"qd_fetch", "main", true, false},
        {"", "main", true, false},
    };
    // The case is printed with its window and whether it was local, because all cases share this
    // one expectation.
    for (const Case& c : cases) {
        EXPECT_EQ(rules.allows(c.command, c.window, c.local), c.allowed)
            << c.command << " in " << c.window << (c.local ? " (local)" : " (remote)");
    }
}

// Default-constructed rules hold no commands and an empty opener scope, so every check on them is
// false.
TEST(Capability, EmptyRulesAllowNothing) {
    const AccessRules none;
    EXPECT_FALSE(none.allows("window.title", "main", true));
    EXPECT_FALSE(none.url_in_scope("https://example.com"));
}

// Each allow entry of the opener scope must be a JSON object with the single key url. The four
// patterns appear in this order, and the deny list stays empty.
TEST(Capability, OpenerGlobalScopeComesFromItsDefaultSet) {
    const AccessRules rules = main_rules();
    std::vector<std::string> urls;
    for (const nlohmann::json& entry : rules.opener_scope.scope().allow) {
        EXPECT_EQ(entry.size(), 1u) << entry.dump();
        urls.push_back(entry.at("url").get<std::string>());
    }
    EXPECT_THAT(urls, ::testing::ElementsAre("mailto:*", "tel:*", "http://*", "https://*"));
    EXPECT_THAT(rules.opener_scope.scope().deny, ::testing::IsEmpty());
}

// This capability uses the window pattern *, turns local-only off, and both allows and denies the
// title. Only inner_size survives resolution, which shows that the deny drops the title outright.
// Because local-only is off, a remote document in any window may call inner_size.
TEST(Capability, DenyWinsAndRemoteGrantsNeedLocalOnlyOff) {
    const auto manifests = shell::build_manifests();
    const Capability capability{
        "*", false, {"window:allow-title", "window:deny-title", "window:allow-inner-size"}};
    auto commands = shell::resolve_commands(manifests, capability);
    ASSERT_TRUE(commands.has_value()) << commands.error().text();
    ASSERT_EQ(commands.value().size(), 1u);

    AccessRules rules;
    rules.commands = commands.release_value();
    EXPECT_FALSE(rules.allows("window.title", "main", true));
    EXPECT_TRUE(rules.allows("window.inner_size", "any", false));
}

// Remote grants apply to documents that are not local: the origin must equal the grant's byte for
// byte, the label must match the grant's pattern, and the command must be the grant's own.
TEST(Capability, ARemoteGrantLetsOneOriginRunOneCommand) {
    AccessRules rules = main_rules();
    rules.remote_grants.push_back(
        {"https://portal.example", shell::GlobPattern::compile("main"), "opener.open_url"});
    struct Case {
        std::string_view command;
        std::string_view window;
        std::string_view origin;
        bool allowed;
    };
    const Case cases[] = {
        {"opener.open_url", "main", "https://portal.example", true},
        // only that command, that window, that origin byte for byte
        {"opener.reveal_item", "main", "https://portal.example", false},
        {"window.title", "main", "https://portal.example", false},
        {"opener.open_url", "other", "https://portal.example", false},
        {"opener.open_url", "main", "https://portal.example.evil", false},
        {"opener.open_url", "main", "https://PORTAL.example", false},
        {"opener.open_url", "main", "http://portal.example", false},
        {"opener.open_url", "main", "https://elsewhere.example", false},
        {"opener.open_url", "main", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.allows(c.command, c.window, false, c.origin), c.allowed)
            << c.command << " in " << c.window << " from " << c.origin;
    }
    // Local documents keep exactly the capability's commands.
    EXPECT_TRUE(rules.allows("window.title", "main", true, "zorvel://app.localhost"));
    // A local call still cannot reach a command outside the capability, even with the portal's
    // origin, since no grant names set_title.
    EXPECT_FALSE(rules.allows("window.set_title", "main", true, "https://portal.example"));
}

// Three bad references are tried: an unknown permission of a known plug-in, an unknown plug-in,
// and a name with no plug-in prefix. Each makes the build return an error whose text carries the
// access rules prefix.
TEST(Capability, UnknownPermissionsFailTheBuild) {
    for (std::string_view reference : {"window:allow-nothing", "nosuch:default", "default"}) {
        auto rules = shell::build_access_rules({"main", true, {std::string(reference)}});
        ASSERT_TRUE(rules.is_error()) << reference;
        EXPECT_THAT(rules.error().text(), ::testing::HasSubstr("access rules:")) << reference;
    }
}

// Sets may name other sets, also in a circle; each is followed once.
TEST(Capability, SetsThatNameEachOtherResolveOnce) {
    // Two hand-built manifests whose default sets name each other. Resolution must stop at a set
    // it has already visited instead of recursing without end.
    std::vector<shell::PermissionManifest> manifests(2);
    manifests[0].source = "a";
    manifests[0].default_set = {"default", "", {"b:default", "allow-x"}};
    manifests[0].permissions = {{"allow-x", {"x"}, {}, {}}};
    manifests[1].source = "b";
    manifests[1].default_set = {"default", "", {"a:default", "allow-y"}};
    manifests[1].permissions = {{"allow-y", {"y"}, {}, {}}};

    // Starting from a:default, the walk reaches b:default, which names a:default again. The result
    // still holds x from a and y from b once each, keyed as source, dot, command.
    auto commands = shell::resolve_commands(manifests, {"main", true, {"a:default"}});
    ASSERT_TRUE(commands.has_value()) << commands.error().text();
    std::vector<std::string> names;
    for (const auto& entry : commands.value()) {
        names.push_back(entry.first);
    }
    EXPECT_THAT(names, ::testing::ElementsAre("a.x", "b.y"));
}

}  // namespace
