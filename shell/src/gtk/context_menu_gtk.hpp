// The webview's context menu. Its "Open Link" items do what a left click on the link does (an
// outside link opens in the default browser once, a download link saves its file, an app link
// navigates), also "in a new window", since there is only one; items that could only open a
// window the program does not have are gone. Copying, pasting, history and reload stay.
// Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

void attach_context_menu(WebKitUserContentManager* content, WebKitWebView* webview);

}  // namespace shell::gtk
