#include <sys/syscall.h>
#include <unistd.h>

#include "app_impl.hpp"
#include "bridge_gtk.hpp"
#include "shell/builder.hpp"
#include "shell/random.hpp"

namespace shell {

namespace {

bool on_process_main_thread() {
    return syscall(SYS_gettid) == getpid();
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

Builder& Builder::setup(SetupHook hook) {
    setup_ = hook;
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(Context context) {
    auto impl = std::make_unique<App::Impl>();
    impl->context = std::move(context);
    impl->invoke_handler = invoke_handler_;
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
    for (auto& p : state.plugins) {
        for (auto& script : p->page_scripts()) {
            state.shell_scripts.push_back(std::move(script));
        }
    }
    return app;
}

}  // namespace shell
