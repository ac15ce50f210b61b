// The invoke bridge between a webview's documents and the shell. Main thread only.
#pragma once

#include <string>

#include "app_impl.hpp"

namespace shell::gtk {

// The page world's half of the bridge, which defines window.__shell.invoke.
std::string page_bridge_script();

// Registers the native end of the bridge and its isolated-world half on a webview.
void attach_bridge(App::Impl& impl, WebKitUserContentManager* content, WindowHost& host);

// Sends one invocation to the plug-in or the application handler that takes it, after the
// access check for plug-in commands; answers "Command <name> not found" when nobody takes it.
void route_invocation(App::Impl& impl, Invocation invocation);

}  // namespace shell::gtk
