#include "app_impl.hpp"
#include "shell/args.hpp"

namespace shell::gtk {

namespace {

// The window plug-in: queries of a window's state, and the shell's own maximize toggle. A
// command names its window with `label`, or means the sender's own window.
class WindowPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "window"; }

    bool invoke(App& app, Invocation& invocation) override {
        Args args(invocation);
        auto label = args.optional<std::string>("label");
        if (label.is_error()) {
            invocation.reject(label.error().text());
            return true;
        }
        std::string which = label.value().value_or(invocation.sender().window_label);
        WindowHost* host = app.impl().find_window(which);
        if (!host) {
            invocation.reject(invocation.command() + ": there is no window `" + which + "`");
            return true;
        }
        GtkWindow* w = host->window;
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
        GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
        std::string_view command = invocation.command();
        command.remove_prefix(std::string_view("window.").size());

        if (command == "title") {
            const char* title = gtk_window_get_title(w);
            invocation.resolve(title ? title : "");
        } else if (command == "inner_size") {
            // Logical pixels of the webview's area, the window's client area.
            GtkAllocation a;
            gtk_widget_get_allocation(GTK_WIDGET(host->webview), &a);
            invocation.resolve({{"width", a.width}, {"height", a.height}});
        } else if (command == "outer_size") {
            int width = 0, height = 0;
            gtk_window_get_size(w, &width, &height);
            invocation.resolve({{"width", width}, {"height", height}});
        } else if (command == "is_maximized") {
            invocation.resolve(gtk_window_is_maximized(w) != FALSE);
        } else if (command == "is_minimized") {
            invocation.resolve((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
        } else if (command == "is_fullscreen") {
            invocation.resolve((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
        } else if (command == "is_focused") {
            invocation.resolve(gtk_window_is_active(w) != FALSE);
        } else if (command == "is_visible") {
            invocation.resolve(gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE);
        } else if (command == "is_decorated") {
            invocation.resolve(gtk_window_get_decorated(w) != FALSE);
        } else if (command == "is_resizable") {
            invocation.resolve(gtk_window_get_resizable(w) != FALSE);
        } else if (command == "scale_factor") {
            invocation.resolve(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
        } else if (command == "list") {
            invocation.resolve(app.window_labels());
        } else if (command == "toggle_maximize") {
            if (gtk_window_is_maximized(w)) {
                gtk_window_unmaximize(w);
            } else {
                gtk_window_maximize(w);
            }
            invocation.resolve(nullptr);
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() {
    return std::make_unique<WindowPlugin>();
}

}  // namespace shell::gtk
