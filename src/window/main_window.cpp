#include "main_window.hpp"

#include "addon_text.hpp"
#include "shell/webview_window.hpp"

#ifdef ZORVEL_TEST_PORTAL_HOST
#include "embedded_test_portal_certificate.hpp"
#include "shell/certificates.hpp"
#endif

namespace zorvel {

shell::Result<void> setup_main_window(shell::App& app) {
#ifdef ZORVEL_TEST_PORTAL_HOST
    // The portal test build only: pages of its loopback portal, whose certificate the tests' own
    // authority signed, load in the window as the real portal's would.
    SHELL_TRY(shell::allow_certificate(app, ZORVEL_TEST_PORTAL_HOST,
                                       embedded_test_portal_certificate_text()));
#endif
    std::string title = app.package_info().name;
    auto built = shell::WebviewWindowBuilder(app, "main", "index.html")
                     .title(std::move(title))
                     .inner_size(1440, 900)
                     .min_inner_size(960, 600)
                     .maximized(true)
                     .background_color({28, 28, 30, 255})
                     .initialization_script(addon_text(), true)
                     .build();
    if (built.is_error()) {
        return built.release_error();
    }
    return {};
}

}  // namespace zorvel
