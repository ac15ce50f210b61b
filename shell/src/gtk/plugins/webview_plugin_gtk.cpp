#include "plugins_gtk.hpp"
#include "shell/args.hpp"

namespace shell::gtk {

namespace {

// Read-only queries of the webviews; each window holds one, under the window's label. A command
// names its webview with `label`, or means the sender's own.
class WebviewPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "webview"; }

    bool invoke(App& app, Invocation& invocation) override {
        std::string_view command = command_of(invocation);
        if (command == "list") {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& label : app.window_labels()) {
                list.push_back({{"label", label}, {"window_label", label}});
            }
            invocation.resolve(list);
            return true;
        }
        if (command == "toggle_devtools") {
            // Developer tools stay off in this shell: the toggle answers and opens nothing.
            invocation.resolve(nullptr);
            return true;
        }
        if (command != "position" && command != "size") {
            return false;
        }
        auto label = Args(invocation).optional<std::string>("label");
        if (rejected(invocation, label)) {
            return true;
        }
        std::string which = label.value().value_or(invocation.sender().webview_label);
        WindowHost* host = app.impl().find_window(which);
        if (!host || !host->webview) {
            invocation.reject(invocation.command() + ": there is no webview `" + which + "`");
            return true;
        }
        GtkWidget* view = GTK_WIDGET(host->webview);
        if (command == "size") {
            GtkAllocation a;
            gtk_widget_get_allocation(view, &a);
            invocation.resolve({{"width", a.width}, {"height", a.height}});
        } else {
            // Relative to the window's client area, in logical pixels.
            int x = 0, y = 0;
            gtk_widget_translate_coordinates(view, GTK_WIDGET(host->window), 0, 0, &x, &y);
            invocation.resolve({{"x", x}, {"y", y}});
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> webview_plugin() {
    return std::make_unique<WebviewPlugin>();
}

}  // namespace shell::gtk
