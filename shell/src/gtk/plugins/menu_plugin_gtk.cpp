/*
 * Serves the page's "menu" and "tray" commands over menus kept as resources in the shell's
 * resource table, and keeps every window's menu bar in step with them. invoke sends "tray."
 * commands to the tray icons and the rest through run, which routes them by name to make, put,
 * look, item_state, popup or set_as_bar. Calls that change a menu, an item or a bar choice then
 * call refresh, which rebuilds every window's bar from the model. One MenuPicked callback, made in
 * initialize, is shared by bars, pop-ups and tray menus, so a pick anywhere sends the same event.
 * initialize must run before any menu is built, since picked_ is null until then.
 */
#include <map>

#include "arg_decoders.hpp"
#include "menu_model.hpp"
#include "menu_view_gtk.hpp"
#include "plugins_gtk.hpp"
#include "tray_icons_gtk.hpp"

namespace shell::gtk {

namespace {

// The short form answered for an item: its handle, id and kind name.
nlohmann::json describe(const MenuItem& item) {
    return {{"rid", item.rid}, {"id", item.id}, {"kind", kind_name(item.item_kind)}};
}

// The window is painted in the page's colour, which the theme's menu text may not stand out on.
void paint_theme_background(GtkWidget* bar) {
    // The provider is made once, on the first call, and shared by every bar after that.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* made = gtk_css_provider_new();
        gtk_css_provider_load_from_data(made, "menubar { background-color: @theme_bg_color; }", -1,
                                        nullptr);
        return made;  // kept for the program's life
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A menu or a submenu: what items can be put in.
Result<std::shared_ptr<MenuContainer>> container(const ResourceTable& table, std::uint32_t rid) {
    // A Menu is tried first, then a MenuItem. When the handle is neither, the error from the Menu
    // lookup is returned.
    auto menu = table.get<Menu>(rid);
    if (!menu.is_error()) {
        return std::shared_ptr<MenuContainer>(menu.release_value());
    }
    auto item = table.get<MenuItem>(rid);
    if (item.is_error()) {
        return menu.release_error();
    }
    // Only submenus hold items; a normal, check or separator item is refused here.
    if (item.value()->item_kind != MenuItemKind::submenu) {
        return Error::from_text("resource " + std::to_string(rid) + " is a " +
                                std::string(kind_name(item.value()->item_kind)) +
                                " menu item, expected a menu or a submenu");
    }
    return std::shared_ptr<MenuContainer>(item.release_value());
}

Result<std::vector<MenuItemPtr>> items_of(const ResourceTable& table, const Args& args) {
    std::vector<MenuItemPtr> items;
    // Handles are looked up in the order given, and the first one that is not a menu item fails
    // the whole list.
    for (std::uint32_t rid : SHELL_TRY(args.required<std::vector<std::uint32_t>>("items"))) {
        items.push_back(SHELL_TRY(table.get<MenuItem>(rid)));
    }
    return items;
}

// An accelerator that GTK can bind, as it was written.
Result<std::optional<std::string>> accelerator_of(const Args& args) {
    // The text is checked by parsing it and mapping it to a GTK key, but it is stored as written
    // and parsed again whenever widgets are built.
    auto text = SHELL_TRY(args.optional<std::string>("accelerator"));
    if (text) {
        auto parsed = parse_accelerator(*text);
        if (parsed.is_error()) {
            return args.error("accelerator", parsed.error().text());
        }
        if (auto key = gtk_accelerator(parsed.value()); key.is_error()) {
            return args.error("accelerator", key.error().text());
        }
    }
    // An absent "accelerator" gives nothing, which clears an item's key when set_accelerator
    // stores it.
    return text;
}

// Menus and their items are resources; a command names one by its handle `rid`. A menu can be
// the menu bar of a window or of the whole application (every window without one of its own),
// pop up over a page, and be a tray icon's menu. Picking an item sends the event "menu:click"
// with the item's id and handle to every page that listens. Tray icons share these menus, so
// this plug-in serves the tray's commands too: they have no initialization of their own.
class MenuPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "menu"; }
    // "tray" commands come here too, so the tray shares this plug-in's callback and menus.
    bool serves(std::string_view plugin) const override {
        return plugin == "menu" || plugin == "tray";
    }

    Result<void> initialize(App& app) override {
        // The callback keeps a raw `this` and `&app`, so both must outlive every menu widget that
        // can still call it.
        picked_ = std::make_shared<MenuPicked>([this, &app](const MenuItemPtr& item) {
            nlohmann::json payload = {{"id", item->id}, {"rid", item->rid}};
            // "checked" is the state after the pick, because on_activate flips it before calling
            // this.
            if (item->item_kind == MenuItemKind::check) {
                payload["checked"] = item->checked;
            }
            emit_event(app, "menu:click", payload);
            if (item->item_kind != MenuItemKind::check) {
                return;
            }
            // The menu bars show a check item's new state; not now, its widget is still busy.
            struct Later {
                MenuPlugin* self;
                App* app;
            };
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                +[](gpointer data) {
                    auto* later = static_cast<Later*>(data);
                    // Rebuilds every window's bar so its check item shows the new state.
                    later->self->refresh(*later->app);
                    return G_SOURCE_REMOVE;
                },
                std::make_unique<Later>(Later{this, &app}).release(),
                [](gpointer data) { std::unique_ptr<Later>(static_cast<Later*>(data)); });
        });
        return {};
    }

    // Answers true once it has answered the invocation, and false when the command is not one of
    // this plug-in's.
    bool invoke(App& app, Invocation& invocation) override {
        ResourceTable* table = resource_table(app);
        if (!table) {
            invocation.reject(invocation.command() + ": the shell has no resource table");
            return true;
        }
        std::string_view command = invocation.command();
        if (command.starts_with("tray.")) {
            // Tray commands get the same picked_, so a tray pick sends the same "menu:click".
            return tray_.invoke(app, *table, invocation, picked_);
        }
        auto result = run(app, *table, command_of(invocation), invocation);
        if (!result) {
            return false;
        }
        answer(invocation, *result);
        return true;
    }

  private:
    // The command's answer; nothing when this plug-in has no such command.
    std::optional<Result<nlohmann::json>> run(App& app, ResourceTable& table,
                                              std::string_view command, Invocation& invocation) {
        Args args(invocation);
        // Any "new_" name goes to make, which answers an unknown one with an error instead of
        // passing it on.
        if (command.starts_with("new_")) {
            return make(table, command, args);
        }
        if (command == "append" || command == "prepend" || command == "insert") {
            return put(app, table, command, args);
        }
        if (command == "remove" || command == "remove_at" || command == "items" ||
            command == "find") {
            return look(app, table, command, args);
        }
        if (command == "popup") {
            return popup(app, table, args, invocation.sender());
        }
        if (command == "set_as_app_menu" || command == "set_as_window_menu") {
            return set_as_bar(app, table, command, args, invocation.sender());
        }
        if (command == "text" || command == "set_text" || command == "is_enabled" ||
            command == "set_enabled" || command == "is_checked" || command == "set_checked" ||
            command == "set_accelerator") {
            return item_state(app, table, command, args);
        }
        return std::nullopt;
    }

    Result<nlohmann::json> make(ResourceTable& table, std::string_view command, const Args& args) {
        // Without an id, the item or menu takes its handle as text. That is set after table.add,
        // since only then is the handle known. Ids are not checked for duplicates.
        auto id = SHELL_TRY(args.optional<std::string>("id"));
        if (command == "new_menu") {
            auto menu = std::make_shared<Menu>();
            // Items are put in before the menu is added, so a bad item list leaves no new resource
            // in the table.
            if (SHELL_TRY(args.optional<nlohmann::json>("items"))) {
                SHELL_TRY(menu->insert(0, SHELL_TRY(items_of(table, args))));
            }
            auto rid = table.add(menu);
            menu->id = id.value_or(std::to_string(rid));
            return nlohmann::json{{"rid", rid}, {"id", menu->id}};
        }
        auto item = std::make_shared<MenuItem>();
        if (command == "new_separator") {
            item->item_kind = MenuItemKind::separator;
        } else if (command == "new_item" || command == "new_check_item" ||
                   command == "new_submenu") {
            // The text, "enabled" and "checked" arguments are read only for these three kinds, so
            // a separator has empty text.
            item->item_kind = command == "new_item"         ? MenuItemKind::normal
                              : command == "new_check_item" ? MenuItemKind::check
                                                            : MenuItemKind::submenu;
            item->text = SHELL_TRY(args.required<std::string>("text"));
            item->enabled = SHELL_TRY(args.optional<bool>("enabled")).value_or(true);
            if (item->item_kind == MenuItemKind::check) {
                item->checked = SHELL_TRY(args.optional<bool>("checked")).value_or(false);
            }
            // A submenu takes items but no accelerator, and the other kinds take an accelerator
            // but no items.
            if (item->item_kind == MenuItemKind::submenu) {
                if (SHELL_TRY(args.optional<nlohmann::json>("items"))) {
                    SHELL_TRY(item->insert(0, SHELL_TRY(items_of(table, args))));
                }
            } else {
                item->accelerator = SHELL_TRY(accelerator_of(args));
            }
        } else {
            return Error::from_text("Command menu." + std::string(command) + " not found");
        }
        // Only items keep their handle; a menu's handle is only returned.
        item->rid = table.add(item);
        item->id = id.value_or(std::to_string(item->rid));
        return describe(*item);
    }

    Result<nlohmann::json> put(App& app, ResourceTable& table, std::string_view command,
                               const Args& args) {
        // The target can be a menu or a submenu.
        auto into = SHELL_TRY(container(table, SHELL_TRY(args.required<std::uint32_t>("rid"))));
        auto items = SHELL_TRY(items_of(table, args));
        // The conditional reads "position" only for insert; append uses the current count and
        // prepend uses 0.
        std::size_t position = command == "append" ? into->items().size()
                               : command == "prepend"
                                   ? 0
                                   : SHELL_TRY(args.required<std::uint32_t>("position"));
        auto inserted = into->insert(position, items);
        if (inserted.is_error()) {
            // For append and prepend the position is always in range, so only the items can be at
            // fault.
            return args.error(command == "insert" ? "position" : "items", inserted.error().text());
        }
        refresh(app);
        return nlohmann::json(nullptr);
    }

    Result<nlohmann::json> look(App& app, ResourceTable& table, std::string_view command,
                                const Args& args) {
        auto in = SHELL_TRY(container(table, SHELL_TRY(args.required<std::uint32_t>("rid"))));
        if (command == "items") {
            nlohmann::json list = nlohmann::json::array();
            // Lists only the direct children, while "find" searches depth first through every
            // submenu.
            for (const auto& item : in->items()) {
                list.push_back(describe(*item));
            }
            return list;
        }
        if (command == "find") {
            auto found = in->find(SHELL_TRY(args.required<std::string>("id")));
            return found ? describe(*found) : nlohmann::json(nullptr);
        }
        MenuItemPtr removed;
        if (command == "remove") {
            // Refused when the item is not a direct child of this container.
            removed =
                SHELL_TRY(table.get<MenuItem>(SHELL_TRY(args.required<std::uint32_t>("item"))));
            SHELL_TRY(in->remove(*removed));
        } else {
            // An out-of-range position answers null and is not an error.
            removed = in->remove_at(SHELL_TRY(args.required<std::uint32_t>("position")));
        }
        refresh(app);
        return removed ? describe(*removed) : nlohmann::json(nullptr);
    }

    Result<nlohmann::json> item_state(App& app, ResourceTable& table, std::string_view command,
                                      const Args& args) {
        auto item = SHELL_TRY(table.get<MenuItem>(SHELL_TRY(args.required<std::uint32_t>("rid"))));
        std::string what = "menu item `" + item->id + "`";
        bool separator = item->item_kind == MenuItemKind::separator;
        bool check = item->item_kind == MenuItemKind::check;
        // A separator answers only is_enabled and is_checked, and both answer false.
        if (separator && command != "is_enabled" && command != "is_checked") {
            return Error::from_text(what + " is a separator: it has no text, state or key");
        }
        if (command == "text") {
            return nlohmann::json(item->text);
        }
        if (command == "is_enabled") {
            return nlohmann::json(item->enabled && !separator);
        }
        if (command == "is_checked") {
            // Any item that is not a check item reports false, whatever its stored flag says.
            return nlohmann::json(check && item->checked);
        }
        if (command == "set_text") {
            item->text = SHELL_TRY(args.required<std::string>("text"));
        } else if (command == "set_enabled") {
            item->enabled = SHELL_TRY(args.required<bool>("enabled"));
        } else if (command == "set_checked") {
            if (!check) {
                return Error::from_text(what + " is not a check item");
            }
            item->checked = SHELL_TRY(args.required<bool>("checked"));
        } else {
            // set_accelerator is the only command that reaches this branch.
            if (item->item_kind == MenuItemKind::submenu) {
                return Error::from_text(what + " is a submenu: it opens and has no key");
            }
            item->accelerator = SHELL_TRY(accelerator_of(args));
        }
        refresh(app);
        return nlohmann::json(nullptr);
    }

    Result<nlohmann::json> popup(App& app, ResourceTable& table, const Args& args,
                                 const Sender& sender) {
        // A submenu can be popped up on its own.
        auto menu = SHELL_TRY(container(table, SHELL_TRY(args.required<std::uint32_t>("rid"))));
        auto x = SHELL_TRY(args.optional<double>("x"));
        auto y = SHELL_TRY(args.optional<double>("y"));
        if (x.has_value() != y.has_value()) {
            return args.error(x ? "y" : "x", "give both x and y, or neither");
        }
        // The pop-up goes over the window that sent the command.
        WindowHost* host = app.impl().find_window(sender.window_label);
        if (!host || !host->webview) {
            return Error::from_text("menu.popup: the sender's window is gone");
        }
        // Built without an accel group, so pop-up items show their keys but bind none.
        GtkMenu* shown = popup_menu(*menu, picked_);
        GtkWidget* view = GTK_WIDGET(host->webview);
        EventPtr trigger = popup_trigger(view);
        if (x) {
            // A point in the page, in logical pixels from the webview's corner.
            GdkRectangle at{static_cast<int>(*x), static_cast<int>(*y), 1, 1};
            gtk_menu_popup_at_rect(shown, gtk_widget_get_window(view), &at, GDK_GRAVITY_NORTH_WEST,
                                   GDK_GRAVITY_NORTH_WEST, trigger.get());
        } else if (trigger) {
            gtk_menu_popup_at_pointer(shown, trigger.get());
        }
        // Read before drop_unshown, which may destroy the menu.
        bool up = gtk_widget_get_visible(GTK_WIDGET(shown));
        drop_unshown(shown);
        if (!up) {
            return Error::from_text("menu.popup: the menu could not come up");
        }
        return nlohmann::json(nullptr);
    }

    Result<nlohmann::json> set_as_bar(App& app, ResourceTable& table, std::string_view command,
                                      const Args& args, const Sender& sender) {
        // Only a top-level Menu can be a bar; a submenu handle is refused.
        auto menu = SHELL_TRY(table.get<Menu>(SHELL_TRY(args.required<std::uint32_t>("rid"))));
        if (command == "set_as_app_menu") {
            app_menu_ = menu;
        } else {
            std::string label =
                SHELL_TRY(args.optional<std::string>("label")).value_or(sender.window_label);
            if (!app.impl().find_window(label)) {
                return args.error("label", "there is no window `" + label + "`");
            }
            window_menus_[label] = menu;
        }
        refresh(app);
        return nlohmann::json(nullptr);
    }

    // Builds every window's menu bar anew from the menus as they are now.
    void refresh(App& app) {
        // Each window's old bar and accel group are removed first; an accel group left on the
        // window would keep its keys working.
        for (auto& host : app.impl().windows) {
            if (host->menu_bar) {
                gtk_widget_destroy(host->menu_bar);
                host->menu_bar = nullptr;
            }
            if (host->menu_accelerators) {
                gtk_window_remove_accel_group(host->window, host->menu_accelerators);
                host->menu_accelerators = nullptr;
            }
            auto own = window_menus_.find(host->label);
            // A window's own menu comes before the application menu.
            std::shared_ptr<Menu> menu = own != window_menus_.end() ? own->second : app_menu_;
            // A window with no menu or no content box is left with no bar, since the old bar is
            // already gone.
            if (!menu || !host->content) {
                continue;
            }
            GtkAccelGroup* keys = gtk_accel_group_new();
            gtk_window_add_accel_group(host->window, keys);
            // The window holds the only reference after this, so host->menu_accelerators does not
            // own it.
            g_object_unref(keys);  // the window holds it
            GtkWidget* bar = gtk_menu_bar_new();
            paint_theme_background(bar);
            fill_menu_shell(GTK_MENU_SHELL(bar), *menu, keys, picked_);
            gtk_box_pack_start(host->content, bar, FALSE, FALSE, 0);
            gtk_widget_show_all(bar);
            host->menu_bar = bar;
            host->menu_accelerators = keys;
        }
    }

    // Shared with every widget's Pick, so widgets built earlier still reach the callback.
    std::shared_ptr<MenuPicked> picked_;
    std::shared_ptr<Menu> app_menu_;
    // The transparent comparator lets a label be looked up without building a std::string.
    std::map<std::string, std::shared_ptr<Menu>, std::less<>> window_menus_;
    TrayIcons tray_;
};

}  // namespace

std::unique_ptr<Plugin> menu_plugin() {
    return std::make_unique<MenuPlugin>();
}

}  // namespace shell::gtk
