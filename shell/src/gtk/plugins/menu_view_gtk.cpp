/*
 * Builds GTK menu widgets from the menu model and binds their keys. fill_menu_shell creates one
 * widget per item through item_widget, which calls it again for submenus. Each widget's activate
 * handler holds a Pick that toggles a check item in the model, then calls the shared MenuPicked.
 * popup_menu, popup_trigger and drop_unshown are used together: the menu frees itself after it
 * closes, and drop_unshown frees it at once when it never came up.
 */
#include "menu_view_gtk.hpp"

#include "../gobject_ptr.hpp"

namespace shell::gtk {

namespace {

struct Pick {
    // A weak pointer, so a widget does not keep a removed item alive.
    std::weak_ptr<MenuItem> item;
    std::shared_ptr<MenuPicked> picked;
};

void on_activate(GtkMenuItem*, gpointer data) {
    auto* pick = static_cast<Pick*>(data);
    // When the item is gone, activating its widget does nothing.
    if (auto item = pick->item.lock()) {
        if (item->item_kind == MenuItemKind::check) {
            // Flipped in the model before the callback runs, so the callback sees the new state.
            item->checked = !item->checked;
        }
        (*pick->picked)(item);
    }
}

GtkWidget* item_widget(const MenuItemPtr& item, GtkAccelGroup* accelerators,
                       const std::shared_ptr<MenuPicked>& picked) {
    if (item->item_kind == MenuItemKind::separator) {
        return gtk_separator_menu_item_new();
    }
    GtkWidget* widget = item->item_kind == MenuItemKind::check
                            ? gtk_check_menu_item_new_with_label(item->text.c_str())
                            : gtk_menu_item_new_with_label(item->text.c_str());
    gtk_widget_set_sensitive(widget, item->enabled);
    if (item->item_kind == MenuItemKind::check) {
        // Before the handler is there: setting the state activates the item.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked);
    }
    // The accel group is passed down, so keys of items nested in submenus are bound too. Submenu
    // widgets get no activate handler.
    if (item->item_kind == MenuItemKind::submenu) {
        GtkWidget* submenu = gtk_menu_new();
        if (accelerators) {
            gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        }
        fill_menu_shell(GTK_MENU_SHELL(submenu), *item, accelerators, picked);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        return widget;
    }
    if (item->accelerator) {
        // A stored accelerator that no longer parses or maps is skipped, and the item shows no
        // key.
        if (auto parsed = parse_accelerator(*item->accelerator)) {
            if (auto key = gtk_accelerator(parsed.value())) {
                auto [keyval, modifiers] = key.value();
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, modifiers);
                if (accelerators) {
                    // Without a group, as in pop-ups, the key is only shown.
                    gtk_widget_add_accelerator(widget, "activate", accelerators, keyval, modifiers,
                                               GTK_ACCEL_VISIBLE);
                }
            }
        }
    }
    // The destroy function frees the Pick when the handler is disconnected or the widget is
    // destroyed.
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(on_activate),
        std::make_unique<Pick>(Pick{item, picked}).release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Pick>(static_cast<Pick*>(data)); },
        GConnectFlags{});
    return widget;
}

// Destroying the widget and then dropping the reference taken by g_object_ref_sink in popup_menu
// releases the menu.
gboolean free_menu(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

}  // namespace

void fill_menu_shell(GtkMenuShell* shell, const MenuContainer& menu, GtkAccelGroup* accelerators,
                     const std::shared_ptr<MenuPicked>& picked) {
    for (const auto& item : menu.items()) {
        gtk_menu_shell_append(shell, item_widget(item, accelerators, picked));
    }
}

GtkMenu* popup_menu(const MenuContainer& menu, const std::shared_ptr<MenuPicked>& picked) {
    GtkWidget* widget = gtk_menu_new();
    // Takes ownership of the floating reference; free_menu later drops it.
    g_object_ref_sink(widget);
    fill_menu_shell(GTK_MENU_SHELL(widget), menu, nullptr, picked);
    gtk_widget_show_all(widget);
    // Freed after the pick: GTK closes the menu before it activates the item.
    g_signal_connect(
        widget, "deactivate",
        G_CALLBACK(+[](GtkMenuShell* shell, gpointer) { g_idle_add(free_menu, shell); }), nullptr);
    return GTK_MENU(widget);
}

EventPtr popup_trigger(GtkWidget* over) {
    // The copy of the event being handled is used when there is one.
    if (EventPtr current{gtk_get_current_event()}) {
        return current;
    }
    GdkWindow* window = gtk_widget_get_window(over);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(over));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!window || !pointer) {
        return nullptr;
    }
    EventPtr made{gdk_event_new(GDK_BUTTON_PRESS)};
    // The window reference belongs to the event and is released when the event is freed.
    made->button.window = GDK_WINDOW(g_object_ref(window));  // the event's own reference
    made->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(made.get(), pointer);
    return made;
}

void drop_unshown(GtkMenu* menu) {
    if (!gtk_widget_get_visible(GTK_WIDGET(menu))) {
        // Disconnects handlers whose data is null, which is the deactivate handler, so no second
        // free_menu is queued later.
        g_signal_handlers_disconnect_matched(menu, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             nullptr);
        free_menu(menu);
    }
}

Result<std::pair<guint, GdkModifierType>> gtk_accelerator(const Accelerator& accelerator) {
    guint keyval = GDK_KEY_VoidSymbol;
    const std::string& key = accelerator.key;
    gunichar ch = g_utf8_get_char_validated(key.c_str(), static_cast<gssize>(key.size()));
    // -1 and -2 mean invalid or incomplete UTF-8. A single valid character goes through Unicode,
    // and longer text such as "F4" goes to the name lookup.
    if (ch != static_cast<gunichar>(-1) && ch != static_cast<gunichar>(-2) &&
        g_utf8_strlen(key.c_str(), -1) == 1) {
        // Lowered, so "S" binds the same key as "s" and Shift must be given as a modifier.
        keyval = gdk_keyval_to_lower(gdk_unicode_to_keyval(ch));
    } else {
        keyval = gdk_keyval_from_name(key.c_str());
        if (keyval == GDK_KEY_VoidSymbol) {
            // "Space" as well as GTK's own "space".
            GCharPtr lower(g_ascii_strdown(key.c_str(), -1));
            keyval = gdk_keyval_from_name(lower.get());
        }
    }
    if (keyval == GDK_KEY_VoidSymbol || keyval == 0) {
        return Error::from_text("invalid accelerator: unknown key `" + key + "`");
    }
    int modifiers =
        (accelerator.ctrl ? GDK_CONTROL_MASK : 0) | (accelerator.shift ? GDK_SHIFT_MASK : 0) |
        (accelerator.alt ? GDK_MOD1_MASK : 0) | (accelerator.super ? GDK_SUPER_MASK : 0);
    return std::pair{keyval, static_cast<GdkModifierType>(modifiers)};
}

}  // namespace shell::gtk
