#include "startup.hpp"

#include "asset_table.hpp"
#include "context_thread.hpp"
#include "dispatch.hpp"
#include "package.hpp"
#include "shell/builder.hpp"
#include "shell/fail_fast.hpp"
#include "shell/opener.hpp"
#include "zorvel_asset_table.hpp"

namespace zorvel {

namespace {

// Set once, before the shell is built; start_application, which holds them, never returns.
const MainWindowSettings* window_settings = nullptr;

shell::Result<void> setup_hook(shell::App& app) {
    return setup_main_window(app, *window_settings);
}

}  // namespace

StartupSettings program_settings() {
    return {program_relay_config(), std::nullopt};
}

shell::Context create_application_context(std::unique_ptr<shell::Assets> assets) {
    return build_context(std::move(assets));
}

void start_application(StartupSettings settings) {
    const MainWindowSettings window{settings.relay.portal_origin,
                                    std::move(settings.accepted_certificate)};
    window_settings = &window;
    const std::string portal_origin = settings.relay.portal_origin;
    configure_relay(std::move(settings.relay));

    auto builder = shell::Builder::create();
    builder.plugin(shell::opener_plugin());
    builder.invoke_handler(dispatch_invoke);
    builder.command(relay_command());
    builder.setup(setup_hook);

    shell::Context package =
        build_context_on_own_thread(std::make_unique<AssetTable>(zorvel_asset_table()));
    // The portal's pages link out as the program's own do, through the add-on and the opener;
    // they get that one command and no other.
    package.access.remote_grants.push_back(
        {portal_origin, shell::GlobPattern::compile("main"), "opener.open_url"});

    auto app = builder.build(std::move(package));
    if (app.is_error()) {
        shell::fail_fast("Zorvel App konnte nicht gestartet werden: " + app.error().debug());
    }
    app.value()->run();
}

}  // namespace zorvel
