#include "launch_context_gtk.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "windowing_gtk.hpp"

namespace {

// A launch context that gives GIO the startup id made beforehand, instead of making one of its
// own while it launches. Made beforehand, the id can also go into XDG_ACTIVATION_TOKEN, which
// browsers on Wayland read and GIO before 2.76 does not set; and the reveal can hand the same
// kind of id to a file manager over D-Bus. Everything else is the display's own context.
struct ShellPreparedContext {
    GAppLaunchContext parent_instance;
    GAppLaunchContext* display_context;
    char* startup_id;
};

struct ShellPreparedContextClass {
    GAppLaunchContextClass parent_class;
};

G_DEFINE_TYPE(ShellPreparedContext, shell_prepared_context, G_TYPE_APP_LAUNCH_CONTEXT)

ShellPreparedContext* prepared(GAppLaunchContext* context) {
    return G_TYPE_CHECK_INSTANCE_CAST(context, shell_prepared_context_get_type(),
                                      ShellPreparedContext);
}

char* prepared_display(GAppLaunchContext* context, GAppInfo* info, GList* files) {
    return g_app_launch_context_get_display(prepared(context)->display_context, info, files);
}

char* prepared_startup_id(GAppLaunchContext* context, GAppInfo*, GList*) {
    return g_strdup(prepared(context)->startup_id);
}

void prepared_launch_failed(GAppLaunchContext* context, const char* startup_id) {
    g_app_launch_context_launch_failed(prepared(context)->display_context, startup_id);
}

void prepared_finalize(GObject* object) {
    auto* self = prepared(G_APP_LAUNCH_CONTEXT(object));
    g_clear_object(&self->display_context);
    g_clear_pointer(&self->startup_id, g_free);
    G_OBJECT_CLASS(shell_prepared_context_parent_class)->finalize(object);
}

void shell_prepared_context_class_init(ShellPreparedContextClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = prepared_finalize;
    auto* launch = G_APP_LAUNCH_CONTEXT_CLASS(klass);
    launch->get_display = prepared_display;
    launch->get_startup_notify_id = prepared_startup_id;
    launch->launch_failed = prepared_launch_failed;
}

void shell_prepared_context_init(ShellPreparedContext*) {}

// GIO makes a startup id only for programs whose desktop entry asks for one; a program that does
// not would never end the X11 busy cursor.
bool announces_startup(GAppInfo* program) {
    return G_IS_DESKTOP_APP_INFO(program) &&
           g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(program), "StartupNotify");
}

}  // namespace

namespace shell::gtk {

std::uint32_t launch_time(std::uint32_t event_time) {
    if (event_time != GDK_CURRENT_TIME) {
        return event_time;
    }
    if (guint32 now = gtk_get_current_event_time(); now != GDK_CURRENT_TIME) {
        return now;
    }
#ifdef GDK_WINDOWING_X11
    // A click in the page reaches the shell through the web process, long after GTK handled it;
    // GDK keeps the time of the last press, which is that click.
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        return gdk_x11_display_get_user_time(display);
    }
#endif
    // Wayland tells the compositor of the input by the seat's last serial, which GDK adds itself.
    return GDK_CURRENT_TIME;
}

PreparedLaunch::PreparedLaunch(GAppInfo* program, GFile* target, std::uint32_t event_time) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        return;
    }
    // The default screen and the current desktop: the window is there.
    auto own = GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
    gdk_app_launch_context_set_timestamp(own.get(), launch_time(event_time));
    if (program && announces_startup(program)) {
        GList files{target, nullptr, nullptr};
        GCharPtr id(g_app_launch_context_get_startup_notify_id(G_APP_LAUNCH_CONTEXT(own.get()),
                                                               program, target ? &files : nullptr));
        if (id) {
            startup_id_ = id.get();
        }
    }
    auto* context = static_cast<ShellPreparedContext*>(
        g_object_new(shell_prepared_context_get_type(), nullptr));
    context->display_context = G_APP_LAUNCH_CONTEXT(own.release());
    context->startup_id = startup_id_.empty() ? nullptr : g_strdup(startup_id_.c_str());
    context_ = GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(context));
    // A token that this program was started with is spent; the new one belongs to this launch.
    if (!startup_id_.empty() && on_wayland(display)) {
        g_app_launch_context_setenv(context_.get(), "XDG_ACTIVATION_TOKEN", startup_id_.c_str());
    } else {
        g_app_launch_context_unsetenv(context_.get(), "XDG_ACTIVATION_TOKEN");
    }
}

void PreparedLaunch::failed() {
    if (context_ && !startup_id_.empty()) {
        g_app_launch_context_launch_failed(context_.get(), startup_id_.c_str());
        startup_id_.clear();
    }
}

namespace {

// The program that GIO's default launch would pick: the scheme's handler, else the one for the
// target's file type. Picked here so that the startup id can be made for it.
GObjectPtr<GAppInfo> default_program(const std::string& uri, GFile* target, GError** error) {
    GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    if (scheme && *scheme) {
        if (auto program =
                GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()))) {
            return program;
        }
    }
    return GObjectPtr<GAppInfo>::adopt(g_file_query_default_handler(target, nullptr, error));
}

}  // namespace

Result<void> launch_default_for_uri(const std::string& uri, std::uint32_t event_time) {
    auto target = GObjectPtr<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
    GError* raw = nullptr;
    if (auto program = default_program(uri, target.get(), &raw)) {
        PreparedLaunch launch(program.get(), target.get(), event_time);
        GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
        if (g_app_info_launch_uris(program.get(), &uris, launch.context(), &raw)) {
            return {};
        }
    }
    GErrorPtr error(raw);
    return Error::from_text("no application could open " + uri + ": " +
                            (error ? error->message : "unknown error"));
}

}  // namespace shell::gtk
