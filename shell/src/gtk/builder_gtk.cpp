#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app_impl.hpp"
#include "bridge_gtk.hpp"
#include "downloads_gtk.hpp"
#include "shell/builder.hpp"
#include "shell/random.hpp"

namespace shell {

namespace {

bool on_process_main_thread() {
    return syscall(SYS_gettid) == getpid();
}

// A later start on the same profile asked for the window: the first one comes to the front,
// with the startup id that start was given, so that the desktop lets it take the focus.
void present_first_window(void* data, const char* startup_id) {
    auto& impl = *static_cast<App::Impl*>(data);
    if (impl.windows.empty()) {
        return;
    }
    GtkWindow* window = impl.windows.front()->window;
    guint32 time = GDK_CURRENT_TIME;
    if (startup_id) {
        gtk_window_set_startup_id(window, startup_id);
        if (const char* t = std::strstr(startup_id, "_TIME")) {
            time = static_cast<guint32>(std::strtoul(t + 5, nullptr, 10));
        }
    }
    gtk_window_present_with_time(window, time);
}

}  // namespace

Builder Builder::create() {
    Builder b;
    b.invoke_key_ = random_bytes(16, "invoke key");
    return b;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = handler;
    return *this;
}

Builder& Builder::command(OwnCommand command) {
    commands_.push_back(std::move(command));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = hook;
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(Context context) {
    auto impl = std::make_unique<App::Impl>();
    impl->context = std::move(context);
    impl->invoke_handler = invoke_handler_;
    impl->gate.emplace(impl->context.access, impl->context.config.app_origin(),
                       std::move(commands_));
    impl->setup = setup_;
    impl->invoke_key = std::move(invoke_key_);

    // The event loop belongs to the process's main thread and no other.
    if (!on_process_main_thread()) {
        return Error::from_text("the event loop must be created on the main thread");
    }
    // Before any thread of GTK's may read the environment.
    impl->painting = gtk::choose_painting();
    // The program and its windows go by the application's identifier, which names its desktop
    // entry, so that a desktop matches the windows to the entry and its icon.
    const std::string& identifier = impl->context.config.identifier;
    g_set_prgname(identifier.c_str());
    g_set_application_name(impl->context.config.product_name.c_str());
    // One program per profile; a later start ends here. Ahead of GTK, which takes the desktop's
    // startup id out of the environment.
    impl->profile = gtk::profile_folders(identifier);
    impl->profile_state = gtk::make_profile_private(impl->profile);
    impl->instance = gtk::claim_instance(impl->context.config, impl->profile.data,
                                         present_first_window, impl.get());
    // No arguments: the command line changes nothing, GTK's own options included.
    if (!gtk_init_check(nullptr, nullptr)) {
        return Error::from_text("failed to initialize GTK: no display could be opened");
    }
    gdk_set_program_class(identifier.c_str());
    impl->webview_runtime_problem = gtk::check_webview_runtime();
    if (impl->context.assets) {
        impl->context.assets->setup();
    }

    auto app = std::make_unique<App>(std::move(impl));
    auto& state = app->impl();
    for (auto& p : gtk::builtin_plugins()) {
        state.plugins.push_back(std::move(p));
        SHELL_TRY(state.plugins.back()->initialize(*app));
    }
    state.plugins.push_back(gtk::channel_plugin());
    SHELL_TRY(state.plugins.back()->initialize(*app));
    std::size_t first_app_plugin = state.plugins.size();
    for (auto& p : plugins_) {
        state.plugins.push_back(std::move(p));
    }
    plugins_.clear();
    for (std::size_t i = first_app_plugin; i < state.plugins.size(); ++i) {
        SHELL_TRY(state.plugins[i]->initialize(*app));
    }
    state.shell_scripts.push_back(gtk::page_bridge_script());
    state.shell_scripts.push_back(gtk::download_names_script());
    for (auto& p : state.plugins) {
        for (auto& script : p->page_scripts()) {
            state.shell_scripts.push_back(std::move(script));
        }
    }
    return app;
}

}  // namespace shell
