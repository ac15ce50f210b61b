#include "app_impl.hpp"

namespace shell::gtk {

namespace {

class NamedPlugin final : public Plugin {
  public:
    explicit NamedPlugin(std::string_view name) : name_(name) {}
    std::string_view name() const override { return name_; }

  private:
    std::string_view name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> builtin_plugins() {
    std::vector<std::unique_ptr<Plugin>> list;
    for (std::string_view name :
         {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
        if (name == "window") {
            list.push_back(window_plugin());
        } else {
            list.push_back(std::make_unique<NamedPlugin>(name));
        }
    }
    return list;
}

std::unique_ptr<Plugin> channel_plugin() {
    return std::make_unique<NamedPlugin>("channel");
}

}  // namespace shell::gtk
