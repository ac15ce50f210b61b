#include "reveal_gtk.hpp"

#include <gio/gio.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace shell::gtk {

static void open_folder_of(const std::string& path) {
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    GCharPtr uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
    GError* raw = nullptr;
    if (uri && !g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
        GErrorPtr error(raw);  // nothing more to try: the user sees no folder open
    }
}

// Asks the file manager to show the file selected; without one, opens its folder. Asynchronous,
// so that a slow file manager does not hold up the window.
void reveal_in_folder(const std::string& path) {
    struct Pending {
        std::string path;
    };
    auto pending = std::make_unique<Pending>(Pending{path});
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
            if (!bus) {
                open_folder_of(pending->path);
                return;
            }
            GCharPtr uri(g_filename_to_uri(pending->path.c_str(), nullptr, nullptr));
            const char* uris[] = {uri.get(), nullptr};
            g_dbus_connection_call(
                bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                    GVariant* reply =
                        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    if (reply) {
                        g_variant_unref(reply);
                        return;
                    }
                    open_folder_of(pending->path);
                },
                pending.release());
        },
        pending.release());
}

}  // namespace shell::gtk
