/*
 * Generates the permission manifests from the compiled-in command table: one for each built-in
 * plug-in, one for the opener plug-in, and a core manifest. The core manifest's default set names
 * every built-in plug-in's default set. Each command gets both an allow- and a deny- permission,
 * and only commands marked granted join their plug-in's default set. The opener manifest also
 * carries a scope of default URL patterns, which its default set grants.
 */
#include <algorithm>

#include "shell/access.hpp"
#include "shell/commands.hpp"

namespace shell {

namespace {

// Permission names spell a command's underscores as hyphens: "set_title" -> "allow-set-title".
std::string permission_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    name += command;
    // The replacement starts after the prefix, so only the command part changes. For example,
    // "deny-" with "set_title" gives "deny-set-title".
    std::replace(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), '_', '-');
    return name;
}

PermissionManifest plugin_manifest(std::string_view plugin) {
    PermissionManifest manifest;
    manifest.source = std::string(plugin);
    manifest.default_set.identifier = "default";
    for (const Command& command : commands_of(plugin)) {
        const std::string name(command.command());
        if (command.granted()) {
            manifest.default_set.permissions.push_back(permission_name("allow-", name));
        }
        // The allow and deny lists keep the underscore spelling, because resolution joins them
        // with the manifest source to form "<plugin>.<command>".
        manifest.permissions.push_back({permission_name("allow-", name), {name}, {}, {}});
        manifest.permissions.push_back({permission_name("deny-", name), {}, {name}, {}});
    }
    return manifest;
}

PermissionManifest core_manifest() {
    PermissionManifest manifest;
    manifest.source = "core";
    manifest.default_set.identifier = "default";
    for (std::string_view plugin : kBuiltinPlugins) {
        manifest.default_set.permissions.push_back(std::string(plugin) + ":default");
    }
    return manifest;
}

PermissionManifest opener_manifest() {
    PermissionManifest manifest = plugin_manifest(kOpenerPlugin);
    Permission urls{"allow-default-urls", {}, {}, {}};
    for (std::string_view pattern : kOpenerDefaultUrls) {
        urls.scope.allow.push_back(nlohmann::json::object({{"url", std::string(pattern)}}));
    }
    manifest.permissions.push_back(std::move(urls));
    manifest.default_set.permissions.push_back("allow-default-urls");
    return manifest;
}

}  // namespace

std::vector<PermissionManifest> build_manifests() {
    std::vector<PermissionManifest> manifests;
    // The order is core first, then each built-in plug-in, then the opener; that is two manifests
    // beyond the built-in count.
    manifests.reserve(kBuiltinPlugins.size() + 2);
    manifests.push_back(core_manifest());
    for (std::string_view plugin : kBuiltinPlugins) {
        manifests.push_back(plugin_manifest(plugin));
    }
    manifests.push_back(opener_manifest());
    return manifests;
}

}  // namespace shell
