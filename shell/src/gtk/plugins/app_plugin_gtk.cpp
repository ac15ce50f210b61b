#include <filesystem>
#include <set>
#include <tuple>

#include "arg_decoders.hpp"
#include "plugins_gtk.hpp"

namespace shell::gtk {

namespace {

constexpr const char* kShellVersion = "1.0.0";

// A program installed by the system's package manager lives below /usr; anything else runs
// from where it was built or unpacked.
std::string bundle_type() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return !ec && (exe.starts_with("/usr/bin/") || exe.starts_with("/usr/lib/")) ? "deb" : "none";
}

// The application's facts, and the listeners pages register for application events. Each
// listener is kept under the id the page gave (`handler`) for its `event`.
class AppPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "app"; }

    bool invoke(App& app, Invocation& invocation) override {
        std::string_view command = command_of(invocation);
        const Context& context = app.context();
        if (command == "name") {
            invocation.resolve(context.package_info.name);
        } else if (command == "version") {
            invocation.resolve(context.config.version);
        } else if (command == "identifier") {
            invocation.resolve(context.config.identifier);
        } else if (command == "bundle_type") {
            invocation.resolve(bundle_type());
        } else if (command == "shell_version") {
            invocation.resolve(kShellVersion);
        } else if (command == "supports_multiple_windows") {
            invocation.resolve(true);
        } else if (command == "register_listener" || command == "remove_listener") {
            listener(command == "register_listener", invocation);
        } else {
            return false;
        }
        return true;
    }

  private:
    void listener(bool add, Invocation& invocation) {
        Args args(invocation);
        auto event = args.required<std::string>("event");
        if (rejected(invocation, event)) {
            return;
        }
        auto handler = args.required<std::uint32_t>("handler");
        if (rejected(invocation, handler)) {
            return;
        }
        Key key{invocation.sender().webview_label, event.value(), handler.value()};
        if (add) {
            listeners_.emplace(std::move(key));
        } else if (listeners_.erase(key) == 0) {
            invocation.reject("app: no listener " + std::to_string(handler.value()) +
                              " for event `" + event.value() + "`");
            return;
        }
        invocation.resolve(nullptr);
    }

    using Key = std::tuple<std::string, std::string, std::uint32_t>;  // webview, event, handler
    std::set<Key> listeners_;
};

}  // namespace

std::unique_ptr<Plugin> app_plugin() {
    return std::make_unique<AppPlugin>();
}

}  // namespace shell::gtk
