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

struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

// The input event that a pop-up over `over` answers, which GTK grabs the pointer and keyboard
// for: the event being handled, or, where there is none (a page's call arrives after GTK has
// handled its click or key), one made up for the pointer where it is now. Null when the display
// has no pointer.
EventPtr popup_trigger(GtkWidget* over);

// Frees `menu` now when it did not come up (no pointer grab, for one).
void drop_unshown(GtkMenu* menu);

// The GTK key and modifiers of `accelerator`; an error for a key that GTK does not know.
Result<std::pair<guint, GdkModifierType>> gtk_accelerator(const Accelerator& accelerator);

}  // namespace shell::gtk
