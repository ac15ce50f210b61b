// What a window does when the process that renders its page ends. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

// The page is loaded again at once (the start page if its address is gone); local storage lives
// in the profile, so nothing stored is lost. If the process ends again within 30 s of such a
// reload, the page cannot be kept up and the program ends through the fail-fast path.
void reload_after_web_process_end(WebKitWebView* webview, std::string label, std::string start);

}  // namespace shell::gtk
