#include "single_instance_gtk.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "shell/context.hpp"

namespace shell::gtk {

ProfileLock::ProfileLock(ProfileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ProfileLock::~ProfileLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

namespace {

// The action whose state names the profile folder of the program that holds the bus name, so
// that a later start on another profile, sharing the bus, does not take that program for its
// own. Its state is fixed.
constexpr const char* kProfileAction = "profile";
constexpr const char* kStartupId = "shell-startup-id";

GApplicationClass* parent_class = nullptr;

// A later start passes on what the desktop gave it to show a window with.
void add_platform_data(GApplication* application, GVariantBuilder* builder) {
    parent_class->add_platform_data(application, builder);
    const std::pair<const char*, const char*> tokens[] = {
        {"DESKTOP_STARTUP_ID", "desktop-startup-id"},
        {"XDG_ACTIVATION_TOKEN", "activation-token"},
    };
    for (const auto& [variable, key] : tokens) {
        const char* value = g_getenv(variable);
        if (value && *value && g_utf8_validate(value, -1, nullptr)) {
            g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(value));
        }
    }
}

// The first program keeps it for the activation that follows.
void before_emit(GApplication* application, GVariant* platform_data) {
    parent_class->before_emit(application, platform_data);
    const char* id = nullptr;
    if (!g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id)) {
        g_variant_lookup(platform_data, "activation-token", "&s", &id);
    }
    g_object_set_data_full(G_OBJECT(application), kStartupId, g_strdup(id), g_free);
}

GType instance_type() {
    static GType type = g_type_register_static_simple(
        G_TYPE_APPLICATION, "ShellSingleInstance", sizeof(GApplicationClass),
        [](gpointer klass, gpointer) {
            parent_class = G_APPLICATION_CLASS(g_type_class_peek_parent(klass));
            G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
            G_APPLICATION_CLASS(klass)->before_emit = before_emit;
        },
        sizeof(GApplication), nullptr, GTypeFlags{});
    return type;
}

struct Presenter {
    PresentWindows present;
    void* data;
};

GObjectPtr<GApplication> make_application(const std::string& id, GVariant* profile,
                                          PresentWindows present, void* data) {
    auto application = GObjectPtr<GApplication>::adopt(
        G_APPLICATION(g_object_new(instance_type(), "application-id", id.c_str(), "flags",
                                   G_APPLICATION_DEFAULT_FLAGS, nullptr)));
    if (profile) {
        GSimpleAction* action = g_simple_action_new_stateful(kProfileAction, nullptr, profile);
        g_signal_connect(action, "change-state",
                         G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {}), nullptr);
        g_action_map_add_action(G_ACTION_MAP(application.get()), G_ACTION(action));
        g_object_unref(action);
    }
    g_signal_connect_data(
        application.get(), "activate", G_CALLBACK(+[](GApplication* app, gpointer user) {
            auto* p = static_cast<Presenter*>(user);
            p->present(p->data,
                       static_cast<const char*>(g_object_get_data(G_OBJECT(app), kStartupId)));
        }),
        std::make_unique<Presenter>(Presenter{present, data}).release(),
        [](gpointer user, GClosure*) { std::unique_ptr<Presenter>(static_cast<Presenter*>(user)); },
        GConnectFlags{});
    return application;
}

bool register_on_bus(GApplication* application) {
    GError* raw = nullptr;
    bool registered = g_application_register(application, nullptr, &raw);
    GErrorPtr error(raw);
    return registered;
}

bool runs_on_profile(GApplication* remote, GVariant* profile) {
    if (!g_action_group_has_action(G_ACTION_GROUP(remote), kProfileAction)) {
        return false;
    }
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(remote), kProfileAction);
    bool same = state && g_variant_equal(state, profile);
    if (state) {
        g_variant_unref(state);
    }
    return same;
}

[[noreturn]] void end_later_start(const Config& config, const std::string& data_folder,
                                  GApplication* application, GVariant* profile) {
    if (application && register_on_bus(application) && g_application_get_is_remote(application) &&
        runs_on_profile(application, profile)) {
        g_application_activate(application);
        if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    GCharPtr shown(g_filename_display_name(data_folder.c_str()));
    std::fprintf(stderr,
                 "%s is already running with the profile %s, and it cannot be reached over a "
                 "session bus to show its window: this start ends.\n",
                 config.product_name.c_str(), shown.get());
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

InstanceClaim claim_instance(const Config& config, const std::string& data_folder,
                             PresentWindows present, void* data) {
    InstanceClaim claim;
    // A lock on the folder itself: it needs no file of its own and ends with the process. Not
    // inherited by the webview's processes, which may outlive this one for a moment.
    int fd = open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // No folder to share: the webview's creation reports why.
        return claim;
    }
    struct stat st {};
    fstat(fd, &st);
    GVariant* profile = g_variant_ref_sink(
        g_variant_new("(tt)", static_cast<guint64>(st.st_dev), static_cast<guint64>(st.st_ino)));
    std::unique_ptr<GVariant, void (*)(GVariant*)> profile_holder(profile, g_variant_unref);
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    bool busy = !locked && errno == EWOULDBLOCK;
    if (locked) {
        claim.lock = ProfileLock(fd);
    } else {
        close(fd);
    }

    const std::string& id = config.identifier;
    if (!g_application_id_is_valid(id.c_str())) {
        if (busy) {
            end_later_start(config, data_folder, nullptr, profile);
        }
        return claim;
    }
    auto application = make_application(id, locked ? profile : nullptr, present, data);
    if (busy) {
        end_later_start(config, data_folder, application.get(), profile);
    }
    // The name may belong to a program of another profile on the same bus: this one then runs on
    // its lock alone.
    if (register_on_bus(application.get()) && !g_application_get_is_remote(application.get())) {
        claim.application = std::move(application);
    }
    return claim;
}

}  // namespace shell::gtk
