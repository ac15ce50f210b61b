// GTK widgets built from menus as data: menu bars, pop-ups and tray menus. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <utility>

#include "menu_model.hpp"

namespace shell::gtk {

// Called when the user picks an item; a check item has already changed its state.
using MenuPicked = std::function<void(const MenuItemPtr&)>;

// Adds widgets for the items of `menu` to `shell`, submenus included. Items with an accelerator
// get their key in `accelerators` when it is given (menu bars), and only show it otherwise.
void fill_menu_shell(GtkMenuShell* shell, const MenuContainer& menu, GtkAccelGroup* accelerators,
                     const std::shared_ptr<MenuPicked>& picked);

// A pop-up menu for `menu` that frees itself once it has closed.
GtkMenu* popup_menu(const MenuContainer& menu, const std::shared_ptr<MenuPicked>& picked);

// Frees `menu` now when it did not come up (no pointer grab, for one).
void drop_unshown(GtkMenu* menu);

// The GTK key and modifiers of `accelerator`; an error for a key that GTK does not know.
Result<std::pair<guint, GdkModifierType>> gtk_accelerator(const Accelerator& accelerator);

}  // namespace shell::gtk
