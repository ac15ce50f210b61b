/*
 * Fills the shell's context for the application from the package constants, the given asset table
 * and fixed values. It then adds the parsed package version and the access rules built from the
 * "main" capability. If either of those fails, the process ends through fail_fast.
 */
#include "package.hpp"

#include "serve_asset.hpp"
#include "shell/fail_fast.hpp"
#include "window_icon.hpp"

namespace zorvel {

shell::Context build_context(std::unique_ptr<shell::Assets> assets) {
    shell::Context ctx;

    ctx.config.product_name = std::string(kProductName);
    ctx.config.version = std::string(kVersion);
    ctx.config.identifier = std::string(kIdentifier);
    ctx.config.frontend_dist = "../dist";
    ctx.config.bundle_icons = {"icons/icon.ico", "icons/icon.png"};
    ctx.config.windows = {};
    ctx.config.csp = std::nullopt;
    ctx.config.app_scheme = std::string(kAppScheme);
    ctx.config.app_host = std::string(kAppHost);

    ctx.assets = std::move(assets);
    ctx.asset_handler = serve_asset;

    // An absent icon is stored as it comes, so the context then simply has no default window icon.
    ctx.default_window_icon = load_default_window_icon();

    ctx.package_info.name = ctx.config.product_name;
    auto version = shell::parse_semver(kVersion);
    if (!version) {
        shell::fail_fast("the package version \"1.0.0\" could not be parsed");
    }
    ctx.package_info.version = *version;
    ctx.package_info.authors = "ZARNEK";
    ctx.package_info.description = "Zorvel App \u2013 ZARNEK";

    // release_value is taken only after is_error has ruled out a failure, and fail_fast is called
    // on that path.
    auto access = shell::build_access_rules(shell::default_capability("main"));
    if (access.is_error()) {
        shell::fail_fast("the access rules could not be built: " + access.error().text());
    }
    ctx.access = access.release_value();
    return ctx;
}

}  // namespace zorvel
