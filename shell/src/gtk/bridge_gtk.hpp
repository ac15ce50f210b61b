// The invoke bridge between a webview's documents and the shell. Main thread only.
#pragma once

#include "app_impl.hpp"

namespace shell::gtk {

// Registers the native end of the bridge on a webview's content manager.
void attach_bridge(App::Impl& impl, WebKitUserContentManager* content, WindowHost& host);

}  // namespace shell::gtk
