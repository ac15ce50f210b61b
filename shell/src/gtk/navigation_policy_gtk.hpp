// Which navigations a window's webview follows. Main thread only.
#pragma once

#include "app_impl.hpp"

namespace shell::gtk {

// The webview shows http, https and the app's own pages (and the engine's blob:, data:,
// about:blank and about:srcdoc documents), but the app's pages only under the app origin spelled
// exactly, and the top document never becomes a blob: or data: document. A mailto: or tel:
// address goes to the system's default handler when the user's gesture takes the top document
// there, as far as the opener's scope allows; any other scheme is refused; either way the page
// stays. While the window shows a page of another origin, no frame in it shows an app page.
void apply_navigation_policy(App::Impl& impl, WebKitWebView* webview);

}  // namespace shell::gtk
