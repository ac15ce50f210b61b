// Prints what the accessibility tree shows of one running program: one JSON object a line for
// each accessible of the application with the given process id, depth first, with its depth,
// role, name, description, states and extents on the screen. The desktop tests read the texts
// of the shell's own widgets (notices, menus) through it, as a screen reader would.
// Plain blocking D-Bus calls, so that no event of the program runs into a half-done call.
// Usage: zorvel-a11y-tree <pid>   (on the program's session bus)
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

// Bounds on the walk, so that a deep or huge tree still ends: depth of recursion and total nodes
// printed. call_ms is each D-Bus call's timeout in milliseconds.
enum { max_depth = 40, max_nodes = 5000, call_ms = 5000 };

// The accessibility bus, whose address the session bus gives; every call goes over it. nodes
// counts accessibles visited across all applications walked.
static GDBusConnection* bus = NULL;
static int nodes = 0;

// Blocking call with the fixed timeout; reply is a GVariant type string that GDBus checks, or NULL
// for no check. Returns NULL on any error or timeout, the error itself dropped. A floating args
// variant is consumed by the call.
static GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                      GVariant* args, const char* reply) {
    return g_dbus_connection_call_sync(bus, name, path, interface, method, args,
                                       reply ? G_VARIANT_TYPE(reply) : NULL, G_DBUS_CALL_FLAGS_NONE,
                                       call_ms, NULL, NULL);
}

// Reads an Accessible property through the Properties interface. Returns a newly allocated string
// that the caller frees with g_free, or NULL when the call fails or the value is not a string.
static char* text_property(const char* name, const char* path, const char* property) {
    GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", property), "(v)");
    char* text = NULL;
    if (reply) {
        GVariant* value = NULL;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            text = g_variant_dup_string(value, NULL);
        }
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    return text;
}

static void print_json_text(const char* text) {
    putchar('"');
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            printf("\\%c", *p);
        } else if (*p < 0x20) {
            printf("\\u%04x", *p);
        } else {
            putchar(*p);
        }
    }
    putchar('"');
}

// GetState returns the state set as 32-bit words; bit b of word w is state number w*32+b, printed
// by its nick from AtspiStateType, e.g. bit 3 of word 1 is state 35.
static void print_states(const char* name, const char* path) {
    GVariant* reply = call(name, path, "org.a11y.atspi.Accessible", "GetState", NULL, "(au)");
    printf("[");
    if (reply) {
        GEnumClass* names = g_type_class_ref(ATSPI_TYPE_STATE_TYPE);
        GVariantIter* words = NULL;
        g_variant_get(reply, "(au)", &words);
        guint32 word = 0;
        int first = 1;
        for (int w = 0; g_variant_iter_next(words, "u", &word); ++w) {
            for (int bit = 0; bit < 32; ++bit) {
                if (word & (1u << bit)) {
                    // A state number with no enum value prints as "?".
                    GEnumValue* value = g_enum_get_value(names, w * 32 + bit);
                    printf("%s", first ? "" : ",");
                    print_json_text(value ? value->value_nick : "?");
                    first = 0;
                }
            }
        }
        g_variant_iter_free(words);
        g_type_class_unref(names);
        g_variant_unref(reply);
    }
    printf("]");
}

// False also when the call fails.
static int has_interface(const char* name, const char* path, const char* interface) {
    GVariant* reply = call(name, path, "org.a11y.atspi.Accessible", "GetInterfaces", NULL, "(as)");
    int found = 0;
    if (reply) {
        GVariantIter* iter = NULL;
        g_variant_get(reply, "(as)", &iter);
        const char* each = NULL;
        while (!found && g_variant_iter_next(iter, "&s", &each)) {
            found = g_strcmp0(each, interface) == 0;
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
    }
    return found;
}

static void print_extents(const char* name, const char* path) {
    // Accessibles without the Component interface, and failed calls, print extents as null.
    if (!has_interface(name, path, "org.a11y.atspi.Component")) {
        printf("null");
        return;
    }
    // Screen coordinates, not window-relative ones.
    GVariant* reply = call(name, path, "org.a11y.atspi.Component", "GetExtents",
                           g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))");
    if (!reply) {
        printf("null");
        return;
    }
    int x, y, width, height;
    g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
    printf("[%d,%d,%d,%d]", x, y, width, height);
    g_variant_unref(reply);
}

static void walk(const char* name, const char* path, int depth) {
    // The node count is shared by every application walked; once it passes max_nodes, each further
    // call returns at once, so output stops mid-tree with no marker.
    if (depth > max_depth || ++nodes > max_nodes) {
        return;
    }
    // role_name borrows from the role reply, so the reply is released only after printing.
    GVariant* role = call(name, path, "org.a11y.atspi.Accessible", "GetRoleName", NULL, "(s)");
    char* label = text_property(name, path, "Name");
    char* description = text_property(name, path, "Description");
    printf("{\"depth\":%d,\"role\":", depth);
    const char* role_name = NULL;
    if (role) {
        g_variant_get(role, "(&s)", &role_name);
    }
    print_json_text(role_name);
    printf(",\"name\":");
    print_json_text(label);
    printf(",\"description\":");
    print_json_text(description);
    printf(",\"states\":");
    print_states(name, path);
    printf(",\"extents\":");
    print_extents(name, path);
    printf("}\n");
    if (role) {
        g_variant_unref(role);
    }
    g_free(label);
    g_free(description);

    // Children of the same application only: the webview's page belongs to its web process.
    GVariant* children =
        call(name, path, "org.a11y.atspi.Accessible", "GetChildren", NULL, "(a(so))");
    if (!children) {
        return;
    }
    GVariantIter* iter = NULL;
    g_variant_get(children, "(a(so))", &iter);
    const char* child_name = NULL;
    const char* child_path = NULL;
    // The borrowed strings (&s, &o) stay valid only while children is held.
    while (g_variant_iter_next(iter, "(&s&o)", &child_name, &child_path)) {
        if (g_strcmp0(child_name, name) == 0) {
            walk(child_name, child_path, depth + 1);
        }
    }
    g_variant_iter_free(iter);
    g_variant_unref(children);
}

// Exits 2 on wrong usage, 1 when a bus cannot be reached, 0 otherwise, also when no application
// matched.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: zorvel-a11y-tree <pid>\n");
        return 2;
    }
    guint32 pid = (guint32)strtoul(argv[1], NULL, 10);
    GError* error = NULL;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!session) {
        fprintf(stderr, "zorvel-a11y-tree: no session bus: %s\n", error->message);
        return 1;
    }
    // The accessibility bus is separate from the session bus; org.a11y.Bus gives its address.
    GVariant* address = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", NULL,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, call_ms, NULL, &error);
    if (!address) {
        fprintf(stderr, "zorvel-a11y-tree: no accessibility bus: %s\n", error->message);
        return 1;
    }
    const char* text = NULL;
    g_variant_get(address, "(&s)", &text);
    // MESSAGE_BUS_CONNECTION makes GDBus register with the bus, so that other bus names can be
    // called.
    bus = g_dbus_connection_new_for_address_sync(text,
                                                 G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION,
                                                 NULL, NULL, &error);
    // text borrows from address, so address is released only after the connection is made.
    g_variant_unref(address);
    if (!bus) {
        fprintf(stderr, "zorvel-a11y-tree: cannot reach the accessibility bus: %s\n",
                error->message);
        return 1;
    }
    // The registry's root lists each application as a pair of bus name and object path.
    GVariant* apps = call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                          "org.a11y.atspi.Accessible", "GetChildren", NULL, "(a(so))");
    if (apps) {
        GVariantIter* iter = NULL;
        g_variant_get(apps, "(a(so))", &iter);
        const char* name = NULL;
        const char* path = NULL;
        while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
            // The bus daemon tells which process owns each application's bus name; a failed lookup
            // leaves owner_pid at 0.
            GVariant* owner =
                call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
            guint32 owner_pid = 0;
            if (owner) {
                g_variant_get(owner, "(u)", &owner_pid);
                g_variant_unref(owner);
            }
            // Every application of that pid is walked, not only the first.
            if (owner_pid == pid) {
                walk(name, path, 0);
            }
        }
        g_variant_iter_free(iter);
        g_variant_unref(apps);
    }
    // Flushed so that a reader on a pipe gets every line before the process exits.
    fflush(stdout);
    g_object_unref(bus);
    g_object_unref(session);
    return 0;
}
