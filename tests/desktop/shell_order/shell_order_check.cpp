// The shell's build and run order, observed from inside: built-in plug-ins, then the internal
// channel, then the application's in registration order; the setup hook exactly once on the
// loop's first event; the process ends with the code of an explicit exit request.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_impl.hpp"
#include "shell/builder.hpp"

namespace {

std::vector<std::string> events;

class Recording final : public shell::Plugin {
  public:
    explicit Recording(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    shell::Result<void> initialize(shell::App&) override {
        events.push_back("init " + name_);
        return {};
    }

  private:
    std::string name_;
};

int setup_calls = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        std::exit(1);
    }
}

shell::Result<void> setup(shell::App& app) {
    ++setup_calls;
    check(setup_calls == 1, "the setup hook runs once");
    check(app.window_labels().empty(), "no window exists before the hook");
    // Later idle events must not call the hook again; then the loop ends with code 3.
    g_idle_add(
        [](gpointer data) -> gboolean {
            static_cast<shell::App*>(data)->request_exit(3);
            return G_SOURCE_REMOVE;
        },
        &app);
    return {};
}

}  // namespace

int main() {
    auto builder = shell::Builder::create();
    builder.plugin(std::make_unique<Recording>("first"));
    builder.plugin(std::make_unique<Recording>("second"));
    builder.setup(setup);
    auto app = builder.build(shell::Context{});
    check(app.has_value(), "the shell builds");

    std::vector<std::string> names;
    for (const auto& p : app.value()->impl().plugins) {
        names.emplace_back(p->name());
    }
    const std::vector<std::string> expected = {"path",    "event",     "window", "webview",
                                               "app",     "resources", "image",  "menu",
                                               "channel", "first",     "second"};
    check(names == expected, "plug-ins in their order");
    check(events == std::vector<std::string>{"init first", "init second"},
          "application plug-ins initialized in registration order");
    check(setup_calls == 0, "the setup hook waits for the loop");
    std::puts("order checked; running the loop");
    std::fflush(stdout);
    app.value()->run();
}
