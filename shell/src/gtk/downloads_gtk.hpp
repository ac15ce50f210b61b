// Downloads that pages start: saved in the user's download folder, never over an existing file,
// and told to the user with a small notice in the window, in the user's language. What an
// earlier run left half-written there goes when the downloads are attached. Main thread only.
#pragma once

#include <string>

#include "app_impl.hpp"

namespace shell::gtk {

// Handles every download of this web context from now on.
void attach_downloads(App::Impl& impl, WebKitWebContext* context);

// The shell's page script that keeps line breaks out of the pages' download names, which the
// webview cannot start a download with.
std::string download_names_script();

}  // namespace shell::gtk
