// Tray icons: GTK 3's status icons, which show where an X11 desktop has a system tray. Their
// menus are the menu plug-in's. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "menu_view_gtk.hpp"
#include "plugins_gtk.hpp"
#include "shell/args.hpp"

namespace shell::gtk {

class TrayIcon;

class TrayIcons {
  public:
    // Takes the "tray." commands; false for a name it does not have.
    bool invoke(App& app, ResourceTable& table, Invocation& invocation,
                const std::shared_ptr<MenuPicked>& picked);

  private:
    Result<nlohmann::json> make(App& app, ResourceTable& table, const Args& args,
                                const std::shared_ptr<MenuPicked>& picked);
    Result<nlohmann::json> find(const Args& args) const;
    Result<nlohmann::json> change(App& app, ResourceTable& table, std::string_view command,
                                  const Args& args);

    std::vector<std::weak_ptr<TrayIcon>> icons_;
};

}  // namespace shell::gtk
