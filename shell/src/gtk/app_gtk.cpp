/*
 * Runs shell::App on GTK. run first lets first_event build each declared window and call the setup
 * hook, then keeps the GTK loop going. The loop stops on request_exit or when the last window
 * closes, and the process then leaves through _exit with the first exit code that was recorded.
 */
#include <unistd.h>

#include <cstdio>

#include "app_impl.hpp"
#include "shell/fail_fast.hpp"
#include "shell/webview_window.hpp"

namespace shell {

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    // Code that only holds the Impl, such as first_event, reaches the App through this pointer.
    impl_->app = this;
}
App::~App() = default;

const Context& App::context() const {
    return impl_->context;
}

std::vector<std::string> App::window_labels() const {
    std::vector<std::string> labels;
    for (auto& w : impl_->windows) {
        labels.push_back(w->label);
    }
    return labels;
}

WindowHost* App::window(std::string_view label) {
    return impl_->find_window(label);
}

WindowHost* App::Impl::find_window(std::string_view label) {
    for (auto& w : windows) {
        if (w->label == label) {
            return w.get();
        }
    }
    return nullptr;
}

// first_event sets setup_done before it builds any window, so an empty list at start-up does not
// end the loop.
void App::Impl::window_destroyed(WindowHost* host) {
    std::erase_if(windows, [host](const auto& w) { return w.get() == host; });
    // The last window closed: an exit request without a code, which nothing here prevents.
    if (windows.empty() && setup_done) {
        gtk_main_quit();
    }
}

void App::request_exit(int code) {
    struct Request {
        App* app;
        int code;
    };
    // The Request goes to the default main context, so the callback runs on the loop's thread. The
    // destroy function frees the Request.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* r = static_cast<Request*>(data);
            // Only the first request's code is kept, but every request quits the loop.
            if (!r->app->impl_->exit_code) {
                r->app->impl_->exit_code = r->code;
            }
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Request>(Request{this, code}).release(),
        [](gpointer data) { std::unique_ptr<Request>(static_cast<Request*>(data)); });
}

namespace {

gboolean first_event(gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    impl.setup_done = true;
    for (const auto& declared : impl.context.config.windows) {
        auto built = WebviewWindowBuilder(*impl.app, declared.label, "index.html").build();
        if (built.is_error()) {
            fail_fast("Failed to setup app: error encountered during setup hook: " +
                      built.error().text());
        }
    }
    // std::exchange empties the hook, so it runs at most once.
    if (auto hook = std::exchange(impl.setup, nullptr)) {
        auto result = hook(*impl.app);
        if (result.is_error()) {
            fail_fast("Failed to setup app: error encountered during setup hook: " +
                      result.error().text());
        }
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void App::run() {
    // The very first event of the loop, ahead of any window message.
    g_idle_add_full(G_PRIORITY_HIGH, first_event, impl_.get(), nullptr);
    gtk_main();
    int code = impl_->exit_code.value_or(0);
    std::fflush(nullptr);
    // The application's objects are not torn down: the process ends here.
    _exit(code);
}

}  // namespace shell
