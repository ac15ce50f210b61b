/*
 * Builds the one webview window from the start-up settings, registering the accepted certificate
 * for its host first when there is one.
 */
#include "main_window.hpp"

#include "addon_text.hpp"
#include "shell/certificates.hpp"
#include "shell/webview_window.hpp"

namespace zorvel {

shell::Result<void> setup_main_window(shell::App& app, const MainWindowSettings& settings) {
    if (const auto& accepted = settings.accepted_certificate) {
        // Registered before the window is built.
        SHELL_TRY(shell::allow_certificate(app, accepted->host, accepted->pem));
    }
    std::string title = app.package_info().name;
    auto built = shell::WebviewWindowBuilder(app, "main", "index.html")
                     .title(std::move(title))
                     .inner_size(1440, 900)
                     .min_inner_size(960, 600)
                     .maximized(true)
                     .background_color({28, 28, 30, 255})
                     .initialization_script(addon_text(settings.portal_origin), true)
                     .build();
    // Only the error is passed on; the built window itself is not kept here.
    if (built.is_error()) {
        return built.release_error();
    }
    return {};
}

}  // namespace zorvel
