/*
 * Gathers the shell's built-in GTK plugins into one list, in the order they are pushed, and makes
 * a channel plugin that carries nothing but its name.
 */
#include "app_impl.hpp"
#include "plugins/plugins_gtk.hpp"

namespace shell::gtk {

namespace {

class NamedPlugin final : public Plugin {
  public:
    // The view does not own its text, so the text must outlive the plugin; the one caller shown
    // passes a string literal, which lives as long as the program.
    explicit NamedPlugin(std::string_view name) : name_(name) {}
    std::string_view name() const override { return name_; }

  private:
    std::string_view name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> builtin_plugins() {
    std::vector<std::unique_ptr<Plugin>> list;
    list.push_back(path_plugin());
    list.push_back(event_plugin());
    list.push_back(window_plugin());
    list.push_back(webview_plugin());
    list.push_back(app_plugin());
    list.push_back(resources_plugin());
    list.push_back(image_plugin());
    list.push_back(menu_plugin());
    return list;
}

std::unique_ptr<Plugin> channel_plugin() {
    return std::make_unique<NamedPlugin>("channel");
}

}  // namespace shell::gtk
