// A file manager for the desktop tests: it owns the file manager's D-Bus name on the session bus
// it is started on and, instead of showing anything, appends each ShowItems call to the file
// named by its argument, one line "<uri> <uri> ...<TAB><startup id>". Items in a folder named
// "refused" it cannot show: it answers with an error, as a file manager does for an item it cannot
// find. Ends with its bus.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

const char* record_file = nullptr;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ShowItems") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "only ShowItems");
        return;
    }
    GVariantIter* uris = nullptr;
    const char* startup_id = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    std::string line;
    const char* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) {
        line += line.empty() ? uri : std::string(" ") + uri;
    }
    g_variant_iter_free(uris);
    line += std::string("\t") + startup_id + "\n";
    const bool refused = line.find("/refused/") != std::string::npos;
    if (FILE* out = std::fopen(record_file, "a")) {
        std::fputs(line.c_str(), out);
        std::fclose(out);
    }
    if (refused) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "the item cannot be shown");
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <record file>\n", argv[0]);
        return 2;
    }
    record_file = argv[1];
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                      &vtable, nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(bus, "closed", G_CALLBACK(g_main_loop_quit), loop);
    g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 nullptr, nullptr, nullptr, nullptr);
    g_main_loop_run(loop);
    return 0;
}
