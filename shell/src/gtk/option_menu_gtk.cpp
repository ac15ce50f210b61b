#include "option_menu_gtk.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace shell::gtk {

namespace {

constexpr char shown_key[] = "zorvel-option-menu";
constexpr char index_key[] = "zorvel-option-index";

// One option menu on the screen, owned by its GTK menu.
struct Shown {
    GObjectPtr<WebKitOptionMenu> options;
    GtkWidget* menu = nullptr;
    gulong close_handler = 0;  // WebKit closing the menu itself (the select went away)
    guint closing = 0;         // the idle that tells WebKit the menu has gone
    bool closed = false;

    ~Shown() {
        if (closing) {
            g_source_remove(closing);
        }
        if (close_handler) {
            g_signal_handler_disconnect(options.get(), close_handler);
        }
    }
};

// Tells WebKit once that the menu has gone, then drops the menu. An option chosen on the way out
// has been activated already: GTK activates it after hiding the menu, before this idle runs.
gboolean tell_closed(gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    shown->closing = 0;
    if (!shown->closed) {
        shown->closed = true;
        g_signal_handler_disconnect(shown->options.get(), shown->close_handler);
        shown->close_handler = 0;
        webkit_option_menu_close(shown->options.get());
    }
    gtk_widget_destroy(shown->menu);
    return G_SOURCE_REMOVE;
}

void on_hidden(GtkMenuShell*, gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    if (!shown->closing && !shown->closed) {
        shown->closing = g_idle_add(tell_closed, shown);
    }
}

void on_webkit_close(WebKitOptionMenu*, gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    shown->closed = true;
    gtk_menu_popdown(GTK_MENU(shown->menu));
    if (!shown->closing) {
        shown->closing = g_idle_add(tell_closed, shown);
    }
}

void on_chosen(GtkMenuItem* item, gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    if (!shown->closed) {
        auto index = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), index_key));
        webkit_option_menu_activate_item(shown->options.get(), index);
    }
}

// A group heading: bold plain text that the keyboard and the mouse pass over.
GtkWidget* heading_item(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), bold);
    pango_attr_list_unref(bold);
    GtkWidget* item = gtk_menu_item_new();
    gtk_container_add(GTK_CONTAINER(item), label);
    gtk_widget_set_sensitive(item, FALSE);
    return item;
}

gboolean on_show_option_menu(WebKitWebView* webview, WebKitOptionMenu* options, GdkEvent*,
                             GdkRectangle* rectangle, gpointer) {
    GtkWidget* menu = gtk_menu_new();
    auto owned = std::make_unique<Shown>();
    Shown* shown = owned.get();
    shown->options = GObjectPtr<WebKitOptionMenu>::retain(options);
    shown->menu = menu;
    g_object_set_data_full(G_OBJECT(menu), shown_key, owned.release(),
                           [](gpointer p) { std::unique_ptr<Shown>(static_cast<Shown*>(p)); });

    GtkWidget* selected = nullptr;
    const guint count = webkit_option_menu_get_n_items(options);
    for (guint i = 0; i < count; ++i) {
        WebKitOptionMenuItem* option = webkit_option_menu_get_item(options, i);
        const char* text = webkit_option_menu_item_get_label(option);
        GtkWidget* item = nullptr;
        if (webkit_option_menu_item_is_group_label(option)) {
            item = heading_item(text ? text : "");
        } else {
            // The label is plain text: no markup, no mnemonic.
            item = gtk_check_menu_item_new_with_label(text ? text : "");
            gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
            if (webkit_option_menu_item_is_selected(option)) {
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
                selected = item;
            }
            gtk_widget_set_sensitive(item, webkit_option_menu_item_is_enabled(option));
            g_object_set_data(G_OBJECT(item), index_key, GUINT_TO_POINTER(i));
            g_signal_connect(item, "activate", G_CALLBACK(on_chosen), shown);
        }
        if (const char* tip = webkit_option_menu_item_get_tooltip(option); tip && *tip) {
            gtk_widget_set_tooltip_text(item, tip);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);

    g_signal_connect(menu, "deactivate", G_CALLBACK(on_hidden), shown);
    shown->close_handler = g_signal_connect(options, "close", G_CALLBACK(on_webkit_close), shown);

    // Below the select and at least as wide as it.
    GtkWidget* view = GTK_WIDGET(webview);
    GdkRectangle area = *rectangle;
    if (!gtk_widget_get_has_window(view)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(view, &allocation);
        area.x += allocation.x;
        area.y += allocation.y;
    }
    gtk_widget_set_size_request(menu, area.width, -1);
    GdkEvent* trigger = webkit_option_menu_get_event(options);
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(view), &area,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    // The keyboard starts from the option the select shows.
    if (selected) {
        gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), selected);
    }
    return TRUE;
}

}  // namespace

void show_option_menus(WebKitWebView* webview) {
    g_signal_connect(webview, "show-option-menu", G_CALLBACK(on_show_option_menu), nullptr);
}

}  // namespace shell::gtk
