// The application package: everything the shell needs to know about one application, fixed at
// build time and assembled once before the shell is built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/access.hpp"
#include "shell/assets.hpp"

namespace shell {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;
    std::string build;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]".
std::optional<SemVer> parse_semver(std::string_view text);

struct WindowConfig {
    std::string label;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;  // reverse-domain; names the webview profile folder
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::vector<WindowConfig> windows;
    std::optional<std::string> csp;
    // The app origin is "<app_scheme>://<app_host>".
    std::string app_scheme;
    std::string app_host;

    std::string app_origin() const { return app_scheme + "://" + app_host; }
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
};

struct Icon {
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<Icon> default_window_icon;
    std::unique_ptr<Assets> assets;
    AssetHandler asset_handler;
    AccessRules access;
};

}  // namespace shell
