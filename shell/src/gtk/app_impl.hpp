// The application's state behind shell::App. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "large_answers_gtk.hpp"
#include "profile_gtk.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/call_gate.hpp"
#include "shell/plugin.hpp"
#include "single_instance_gtk.hpp"

namespace shell {

// How the webview's processes paint the pages, chosen once when the application is built.
struct Painting {
    // False: the webviews composite no layers, so no GL context is made for their pages.
    bool gl_compositing = true;
};

// One native window with its one webview. GTK owns the widgets; the window lives until closed.
class WindowHost {
  public:
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* webview = nullptr;
    GtkBox* content = nullptr;      // the window's menu bar, if it has one, over the overlay
    GtkOverlay* overlay = nullptr;  // holds the webview and, over it, the shell's notices
    GtkWidget* menu_bar = nullptr;
    GtkAccelGroup* menu_accelerators = nullptr;  // the menu bar's keys; the window holds it
};

struct App::Impl {
    Context context;
    std::vector<std::unique_ptr<Plugin>> plugins;  // built-in first, then the application's
    InvokeHandler invoke_handler = nullptr;
    std::optional<CallGate> gate;  // over context.access and the application's own commands
    SetupHook setup = nullptr;
    std::vector<unsigned char> invoke_key;
    std::vector<std::string> shell_scripts;  // run in every document, ahead of the app's own

    Painting painting;
    // Whether the webview's helper processes can be started; checked once at build.
    std::optional<std::string> webview_runtime_problem;

    // The webview's profile, made private at start; a profile that cannot be had fails the
    // webview's creation.
    gtk::ProfileFolders profile;
    Result<void> profile_state;
    gtk::InstanceClaim instance;

    bool setup_done = false;
    std::optional<int> exit_code;
    std::vector<std::unique_ptr<WindowHost>> windows;
    gtk::GObjectPtr<WebKitWebContext> web_context;
    // Build the values that answer invocations: the running message handler's context (WebKit's,
    // not held), else one of the bridge's own, made when first needed.
    JSCContext* handler_js = nullptr;
    gtk::GObjectPtr<JSCContext> reply_js;
    gtk::LargeAnswers large_answers;  // big answers waiting to be fetched

    App* app = nullptr;

    WindowHost* find_window(std::string_view label);
    void window_destroyed(WindowHost* host);
};

namespace gtk {

// Creates (once) the web context of the application: profile folders, the app origin's scheme.
// Fails when the profile cannot be had.
Result<WebKitWebContext*> web_context(App::Impl& impl);

// Has the webview's processes paint on the CPU, and the webviews composite nothing, where GL has
// no GPU to draw with. Sets an environment variable, so call it before other threads start.
Painting choose_painting();

// The app origin's scheme handler.
void register_app_scheme(App::Impl& impl, WebKitWebContext* context);

// Checks that the webview's helper executables are there; returns the problem, if any.
std::optional<std::string> check_webview_runtime();

// Shows the shell's modal error dialog about a missing webview runtime.
void show_webview_runtime_dialog(const std::string& problem);

// The built-in plug-ins in the order they are added and initialized.
std::vector<std::unique_ptr<Plugin>> builtin_plugins();
std::unique_ptr<Plugin> channel_plugin();
std::unique_ptr<Plugin> window_plugin();

}  // namespace gtk
}  // namespace shell
