// The drop-down menus of the pages' select elements. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Shows this webview's option menus with the shell's own menu, whose texts are plain text:
// WebKit's own reads the group headings as markup, so "Bild & Video" comes out wrong. Headings
// cannot be chosen, disabled options stay disabled, the selected option is marked and the
// keyboard starts on it; choosing an option selects it (and fires "change"), Escape or a click
// elsewhere leaves the select as it was.
void show_option_menus(WebKitWebView* webview);

}  // namespace shell::gtk
