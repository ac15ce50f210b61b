#include "reveal_gtk.hpp"

#include <gio/gio.h>

#include <memory>

#include "gobject_ptr.hpp"
#include "launch_context_gtk.hpp"

namespace shell::gtk {

namespace {

struct Pending {
    std::string path;
    std::uint32_t time;
    // The file manager's startup id, made while the input that asked is the latest.
    PreparedLaunch launch;
};

void open_folder_of(const Pending& pending) {
    GCharPtr folder(g_path_get_dirname(pending.path.c_str()));
    GCharPtr uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
    if (uri) {
        // Nothing more to try when this fails: the user sees no folder open.
        (void)launch_default_for_uri(uri.get(), pending.time);
    }
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    pending->launch.failed();
    open_folder_of(*pending);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
    if (!bus) {
        pending->launch.failed();
        open_folder_of(*pending);
        return;
    }
    GCharPtr uri(g_filename_to_uri(pending->path.c_str(), nullptr, nullptr));
    const char* uris[] = {uri.get(), nullptr};
    GVariant* items = g_variant_new("(^ass)", uris, pending->launch.startup_id().c_str());
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", items, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           on_shown, pending.release());
}

}  // namespace

// Asynchronous, so that a slow file manager does not hold up the window.
void reveal_in_folder(const std::string& path, std::uint32_t event_time) {
    const std::uint32_t time = launch_time(event_time);
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    // The file manager's D-Bus name is taken to belong to the folders' default program.
    auto manager =
        GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type("inode/directory", FALSE));
    auto pending = std::make_unique<Pending>(
        Pending{path, time, PreparedLaunch(manager.get(), file.get(), time)});
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending.release());
}

}  // namespace shell::gtk
