// Which navigations a window's webview follows. Main thread only.
#pragma once

#include "app_impl.hpp"

namespace shell::gtk {

// The webview shows http, https and the app's own pages (and the engine's blob:, data:,
// about:blank and about:srcdoc documents). A mailto: or tel: address goes to the system's default
// handler, as far as the opener's scope allows, and any other scheme is refused; either way the
// page stays. While the window shows a page of another origin, no frame in it shows an app page.
void apply_navigation_policy(App::Impl& impl, WebKitWebView* webview);

}  // namespace shell::gtk
