/*
 * Builds the app's top-level GTK windows, each holding one WebKit webview. The builder's setters
 * only fill settings_; build() does all the work. It rejects a bad or taken label and a missing
 * webview runtime. It then takes the shared web context and installs the scripts, bridge, settings
 * and handlers. Next it nests the webview in an overlay inside a vertical box and registers a
 * WindowHost in impl.windows. Finally it ties the window's destruction to impl.window_destroyed
 * and loads the start page under the app origin.
 */
#include <cmath>

#include "app_impl.hpp"
#include "bridge_gtk.hpp"
#include "context_menu_gtk.hpp"
#include "navigation_policy_gtk.hpp"
#include "option_menu_gtk.hpp"
#include "pixbuf_gtk.hpp"
#include "shell/webview_window.hpp"
#include "web_process_gtk.hpp"

namespace shell {

namespace {

// Only ASCII letters, digits and - / : _ pass. For example, "main/settings" is accepted, but "my
// window" fails on its space. g_ascii_isalnum is false for bytes above 127, so any non-ASCII label
// fails.
bool valid_label(std::string_view label) {
    if (label.empty()) {
        return false;
    }
    for (char c : label) {
        bool ok = g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void paint_window_background(GtkWidget* window, Color c) {
    auto provider = gtk::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    // CSS wants a decimal point whatever the user's locale writes.
    char alpha[G_ASCII_DTOSTR_BUF_SIZE];
    // An alpha of 128 gives 128 / 255 = 0.502, written "0.502".
    g_ascii_formatd(alpha, sizeof alpha, "%.3f", c.a / 255.0);
    gtk::GCharPtr css(
        g_strdup_printf("window { background-color: rgba(%u,%u,%u,%s); }", c.r, c.g, c.b, alpha));
    gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_default_icon(GtkWindow* window, const std::optional<Icon>& icon) {
    // When no icon is set, or pixbuf_of yields none, the window keeps GTK's default icon.
    if (auto pixbuf = icon ? gtk::pixbuf_of(*icon) : gtk::GObjectPtr<GdkPixbuf>()) {
        gtk_window_set_icon(window, pixbuf.get());
    }
}

// User zoom stays off whatever asks for it: keys, wheel or pinch.
void pin_zoom(WebKitWebView* webview) {
    // Setting the level back to 1.0 raises this notification once more. That second call sees 1.0
    // and stops, so there is no loop.
    g_signal_connect(webview, "notify::zoom-level",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) {
                         if (webkit_web_view_get_zoom_level(view) != 1.0) {
                             webkit_web_view_set_zoom_level(view, 1.0);
                         }
                     }),
                     nullptr);
}

}  // namespace

// app_ is a reference: the App must outlive the builder, because build() reaches it through
// app_.impl().
WebviewWindowBuilder::WebviewWindowBuilder(App& app, std::string label, std::string start_page)
    : app_(app) {
    settings_.label = std::move(label);
    settings_.start_page = std::move(start_page);
}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
    settings_.title = std::move(title);
    return *this;
}

// Sizes stay doubles until build() rounds them with lround; 799.5 becomes 800.
WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
    settings_.width = width;
    settings_.height = height;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double width, double height) {
    settings_.min_width = width;
    settings_.min_height = height;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::maximized(bool maximized) {
    settings_.maximized = maximized;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::background_color(Color color) {
    settings_.background = color;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string source,
                                                                  bool main_frame_only) {
    settings_.scripts.push_back({std::move(source), main_frame_only});
    return *this;
}

// The label and runtime checks run before anything is created, so a refused build adds no window.
Result<WindowHandle> WebviewWindowBuilder::build() {
    auto& impl = app_.impl();
    if (!valid_label(settings_.label)) {
        return Error::from_text(
            "window labels may only hold a-z, A-Z, 0-9, '-', '/', ':' and "
            "'_', and not be empty: `" +
            settings_.label + "`");
    }
    if (impl.find_window(settings_.label)) {
        return Error::from_text("a window with the label `" + settings_.label + "` already exists");
    }
    // The dialog is shown on every build attempt while the runtime problem remains, and the same
    // text is returned as the error.
    if (impl.webview_runtime_problem) {
        gtk::show_webview_runtime_dialog(*impl.webview_runtime_problem);
        return Error::from_text(*impl.webview_runtime_problem);
    }

    // Fails with the profile or folder error. The context is created on the first success and then
    // reused by every window.
    WebKitWebContext* context = SHELL_TRY(gtk::web_context(impl));
    auto content =
        gtk::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The shell's own scripts first, then the application's, in list order, in every frame.
    auto add_script = [&](const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    };
    for (const auto& s : impl.shell_scripts) {
        add_script(s);
    }
    for (const auto& s : settings_.scripts) {
        add_script(s.source);
    }

    // impl.windows takes ownership of the host below. raw_host and the bridge keep plain pointers
    // to it, which stay valid only while it is in that list.
    auto host = std::make_unique<WindowHost>();
    host->label = settings_.label;
    gtk::attach_bridge(impl, content.get(), *host);

    WebKitSettings* web_settings = webkit_settings_new_with_settings(
        "enable-javascript", TRUE, "enable-developer-extras", FALSE,
        "javascript-can-open-windows-automatically", FALSE, nullptr);
    // Without GL compositing, WebKit is told never to use hardware acceleration.
    if (!impl.painting.gl_compositing) {
        webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                 "user-content-manager", content.get(), "settings",
                                                 web_settings, nullptr));
    // Only this function's own reference is dropped here. The settings were handed to the webview
    // as a property above.
    g_object_unref(web_settings);
    const Color& bg = settings_.background;
    // Channels go from 0–255 to 0–1; 255 becomes 1.0 and 51 becomes 0.2.
    GdkRGBA rgba{bg.r / 255.0, bg.g / 255.0, bg.b / 255.0, bg.a / 255.0};
    webkit_web_view_set_background_color(webview, &rgba);
    pin_zoom(webview);
    gtk::attach_context_menu(content.get(), webview);
    gtk::show_option_menus(webview);
    // The program has one window: requests for new ones create nothing.
    g_signal_connect(webview, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                    gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(settings_.width)),
                                static_cast<int>(std::lround(settings_.height)));
    // Hints are set only when a minimum was given. A zero on one axis then puts no limit on it.
    if (settings_.min_width > 0 || settings_.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(std::lround(settings_.min_width));
        geometry.min_height = static_cast<int>(std::lround(settings_.min_height));
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    paint_window_background(window, bg);
    set_default_icon(GTK_WINDOW(window), impl.context.default_window_icon);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(webview));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Expand and fill let the overlay, and with it the webview, take all of the column's space.
    gtk_box_pack_end(GTK_BOX(column), overlay, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    if (settings_.maximized) {
        gtk_window_maximize(GTK_WINDOW(window));
    }

    host->window = GTK_WINDOW(window);
    host->webview = webview;
    host->content = GTK_BOX(column);
    host->overlay = GTK_OVERLAY(overlay);
    WindowHost* raw_host = host.get();
    impl.windows.push_back(std::move(host));
    // Freed by its destroy notify when the handler goes. The destroy handler hands the host
    // pointer back to impl.window_destroyed.
    struct Closing {
        App::Impl* impl;
        WindowHost* host;
    };
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* c = static_cast<Closing*>(data);
            c->impl->window_destroyed(c->host);
        }),
        std::make_unique<Closing>(Closing{&impl, raw_host}).release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Closing>(static_cast<Closing*>(data)); },
        GConnectFlags{});

    // If start_page is "index.html", start is app_origin() followed by "/index.html". The same
    // address is the fallback after a web process end.
    std::string start = impl.context.config.app_origin() + "/" + settings_.start_page;
    gtk::apply_navigation_policy(impl, webview);
    gtk::reload_after_web_process_end(webview, settings_.label, start);
    // The load starts before the window is shown, so the page is already on its way when the
    // window appears.
    webkit_web_view_load_uri(webview, start.c_str());
    gtk_widget_show_all(window);
    // The handle carries only the label, which stays unique among the app's windows.
    return WindowHandle{settings_.label};
}

}  // namespace shell
