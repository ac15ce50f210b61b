/*
 * Answers the "window" plug-in's commands by finding a window by its `label` (or the sender's own
 * window), reading its GTK and GDK state, and resolving the invocation with a value or JSON. The
 * helpers build position, size and monitor JSON, and the monitor and position helpers multiply
 * GDK's logical coordinates by the integer scale to get physical pixels. Before dispatch, commands
 * whose answers a Wayland compositor withholds are rejected with a reason. A handled command
 * returns true whether it was resolved or rejected; an unrecognised one returns false.
 */
#include <optional>
#include <string>
#include <string_view>

#include "app_impl.hpp"
#include "plugins/arg_decoders.hpp"
#include "plugins/plugins_gtk.hpp"
#include "windowing_gtk.hpp"

namespace shell::gtk {

namespace {

nlohmann::json position(int x, int y) {
    return {{"x", x}, {"y", y}};
}

// The caller decides the unit: monitor answers pass physical pixels, while inner_size and
// outer_size pass logical ones unscaled.
nlohmann::json size(int width, int height) {
    return {{"width", width}, {"height", height}};
}

// A monitor in physical pixels, with the scale that turns them into logical ones.
nlohmann::json monitor_json(GdkMonitor* monitor) {
    // A null monitor becomes JSON null, so current_monitor and primary_monitor resolve to null
    // instead of failing.
    if (!monitor) {
        return nullptr;
    }
    // Every coordinate below is scaled; a monitor of 1920x1080 logical pixels at scale 2 is
    // reported as 3840x2160.
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g, work;
    gdk_monitor_get_geometry(monitor, &g);
    gdk_monitor_get_workarea(monitor, &work);
    // A monitor without a model string gets a null name.
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
            {"position", position(g.x * scale, g.y * scale)},
            {"size", size(g.width * scale, g.height * scale)},
            {"work_area",
             {{"position", position(work.x * scale, work.y * scale)},
              {"size", size(work.width * scale, work.height * scale)}}},
            {"scale_factor", scale}};
}

// The monitor that holds the physical point (x, y), or null.
nlohmann::json monitor_at(GdkDisplay* display, double x, double y) {
    // Monitors are tried in GDK's order, and the first whose scaled rectangle holds the point is
    // answered.
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        int scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        // The bounds are half-open: a monitor at logical x 0, width 1280 and scale 2 holds
        // physical x 0 through 2559, and 2560 belongs to its neighbour.
        if (x >= g.x * scale && y >= g.y * scale && x < (g.x + g.width) * scale &&
            y < (g.y + g.height) * scale) {
            return monitor_json(monitor);
        }
    }
    return nullptr;
}

// "dark" when the desktop asks applications for their dark variant or its theme is a dark one.
std::string theme() {
    // Without default settings both values stay unset and the answer is "light".
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    if (settings) {
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &name, nullptr);
    }
    // The suffix test is case-sensitive, so "Adwaita-dark" and "Adwaita:dark" count as dark and
    // "Adwaita-Dark" does not.
    bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark")) ||
                (name && g_str_has_suffix(name, ":dark"));
    // g_object_get hands over a copy of the theme name, which is freed here; it may still be null.
    g_free(name);
    return dark ? "dark" : "light";
}

// The answers that a Wayland compositor keeps to itself: it tells no client where its windows or
// the pointer are on the screen, and it has no primary monitor. GDK answers those with numbers
// relative to the window or with nothing, which would look like answers; the command says so
// instead.
std::optional<std::string> unknown_on_wayland(std::string_view command) {
    // Only these four commands are refused, and every other command is answered on Wayland as on
    // X11.
    if (command == "inner_position" || command == "outer_position") {
        return "Wayland does not tell a window where it is on the screen";
    }
    if (command == "cursor_position") {
        return "Wayland does not tell a window where the pointer is on the screen";
    }
    if (command == "primary_monitor") {
        return "Wayland has no primary monitor";
    }
    return std::nullopt;
}

// The window plug-in: queries of a window's state, and the shell's own maximize toggle. A
// command names its window with `label`, or means the sender's own window.
class WindowPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "window"; }

    bool invoke(App& app, Invocation& invocation) override {
        Args args(invocation);
        auto label = args.optional<std::string>("label");
        // A `label` of the wrong type is rejected, while an absent one falls back to the sender's
        // window below.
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
        // A window that is not yet realized has no GdkWindow; its state is then empty, so every
        // state-flag query answers false.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
        GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
        std::string_view command = command_of(invocation);
        // The Wayland check comes before dispatch, so a refused command never reaches the GDK
        // calls that would give window-relative numbers.
        if (on_wayland(gtk_widget_get_display(GTK_WIDGET(w)))) {
            if (auto unknown = unknown_on_wayland(command)) {
                invocation.reject(invocation.command() + ": " + *unknown);
                return true;
            }
        }

        if (command == "title") {
            const char* title = gtk_window_get_title(w);
            invocation.resolve(title ? title : "");
        } else if (command == "inner_position") {
            // The client area's top-left corner on the screen, in physical pixels.
            int x = 0, y = 0;
            // The origin is that of the webview's GdkWindow, in logical pixels; a widget without a
            // window of its own draws in its parent's, so its allocation offset inside that window
            // is added.
            GtkWidget* view = GTK_WIDGET(host->webview);
            if (GdkWindow* own = gtk_widget_get_window(view)) {
                gdk_window_get_origin(own, &x, &y);
                GtkAllocation a;
                gtk_widget_get_allocation(view, &a);
                if (!gtk_widget_get_has_window(view)) {
                    x += a.x;
                    y += a.y;
                }
            }
            // The top-level's scale turns logical into physical pixels; an unrealized webview
            // leaves x and y at 0.
            int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
            invocation.resolve(position(x * scale, y * scale));
        } else if (command == "outer_position") {
            // The frame's top-left corner, decorations of the window manager included.
            GdkRectangle frame{};
            if (gdk) {
                // The frame extents include the window manager's decorations; without a GdkWindow
                // the frame stays at 0,0.
                gdk_window_get_frame_extents(gdk, &frame);
            }
            int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
            invocation.resolve(position(frame.x * scale, frame.y * scale));
        } else if (command == "current_monitor") {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            // GDK picks the monitor holding the largest part of the window.
            invocation.resolve(gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk))
                                   : nlohmann::json(nullptr));
        } else if (command == "primary_monitor") {
            invocation.resolve(monitor_json(
                gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w)))));
        } else if (command == "monitors") {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            nlohmann::json list = nlohmann::json::array();
            for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
                list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
            }
            invocation.resolve(list);
        } else if (command == "monitor_at_point") {
            auto x = args.required<double>("x");
            auto y = args.required<double>("y");
            // When both arguments fail, only x's error is reported.
            if (x.is_error() || y.is_error()) {
                invocation.reject((x.is_error() ? x.error() : y.error()).text());
                return true;
            }
            invocation.resolve(
                monitor_at(gtk_widget_get_display(GTK_WIDGET(w)), x.value(), y.value()));
        } else if (command == "cursor_position") {
            // The pointer on the screen, in physical pixels.
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            // A display with no seat or no pointer is rejected instead of answering 0,0.
            GdkSeat* seat = gdk_display_get_default_seat(display);
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer) {
                invocation.reject("window.cursor_position: the display has no pointer");
                return true;
            }
            int x = 0, y = 0;
            // The screen out-parameter is not needed; x and y come in logical pixels and are
            // scaled below.
            gdk_device_get_position(pointer, nullptr, &x, &y);
            int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
            invocation.resolve(position(x * scale, y * scale));
        } else if (command == "theme") {
            invocation.resolve(theme());
        } else if (command == "is_always_on_top") {
            // The state flags come from the single read above, taken before dispatch.
            invocation.resolve((state & GDK_WINDOW_STATE_ABOVE) != 0);
        } else if (command == "is_always_on_bottom") {
            invocation.resolve((state & GDK_WINDOW_STATE_BELOW) != 0);
        } else if (command == "is_closable") {
            invocation.resolve(gtk_window_get_deletable(w) != FALSE);
        } else if (command == "is_enabled") {
            invocation.resolve(gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE);
        } else if (command == "is_modal") {
            invocation.resolve(gtk_window_get_modal(w) != FALSE);
        } else if (command == "is_on_all_workspaces") {
            invocation.resolve((state & GDK_WINDOW_STATE_STICKY) != 0);
        } else if (command == "is_skip_taskbar") {
            invocation.resolve(gtk_window_get_skip_taskbar_hint(w) != FALSE);
        } else if (command == "inner_size") {
            // Logical pixels of the webview's area, the window's client area.
            GtkAllocation a;
            // The webview's allocation, unlike the position answers, is not multiplied by the
            // scale.
            gtk_widget_get_allocation(GTK_WIDGET(host->webview), &a);
            invocation.resolve(size(a.width, a.height));
        } else if (command == "outer_size") {
            int width = 0, height = 0;
            // Also logical pixels, left unscaled.
            gtk_window_get_size(w, &width, &height);
            invocation.resolve(size(width, height));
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
            // The invocation resolves at once with null, before the window manager has carried out
            // the change.
            if (gtk_window_is_maximized(w)) {
                gtk_window_unmaximize(w);
            } else {
                gtk_window_maximize(w);
            }
            invocation.resolve(nullptr);
        } else {
            // Returning false leaves the command unanswered by this plug-in.
            return false;
        }
        return true;
    }
};

}  // namespace

// The plug-in keeps no state of its own, and each call makes a fresh instance.
std::unique_ptr<Plugin> window_plugin() {
    return std::make_unique<WindowPlugin>();
}

}  // namespace shell::gtk
