/*
 * Implements the "tray." commands over GTK status icons, held as TrayIcon resources in the shared
 * ResourceTable. The table owns each icon, while TrayIcons keeps only weak pointers, pruned on
 * every invoke, so "find" can look icons up by id without keeping closed ones alive. make decodes
 * the options, registers the icon to get its rid, and then names and shows it. change looks an
 * icon up by rid and applies one setter. Presses on an icon are sent out as "tray:click" events
 * and may open its menu.
 */
#include "tray_icons_gtk.hpp"

#include <algorithm>

#include "../gobject_ptr.hpp"
#include "../pixbuf_gtk.hpp"
#include "../windowing_gtk.hpp"
#include "arg_decoders.hpp"
#include "image_ops.hpp"

// GTK 3's status icon is its only way into the system tray; it is marked as deprecated there.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace shell::gtk {

class TrayIcon final : public Resource {
  public:
    static constexpr std::string_view kKind = "tray icon";
    std::string_view kind() const override { return kKind; }

    // A status icon is an X11 tray's; Wayland has no such tray, so there the icon is made
    // without one: a desktop without a tray, as on X11 when none runs.
    TrayIcon(App& app, std::shared_ptr<MenuPicked> picked)
        : app(app),
          picked(std::move(picked)),
          icon(on_wayland(gdk_display_get_default())
                   ? GObjectPtr<GtkStatusIcon>()
                   : GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new())) {
        // The signal carries `this`, so the destructor must disconnect it before the object goes
        // away.
        if (icon) {
            g_signal_connect(icon.get(), "button-press-event", G_CALLBACK(on_press), this);
        }
    }
    ~TrayIcon() override {
        // Closing the handle takes the icon out of the tray.
        if (icon) {
            // Disconnecting first keeps on_press from ever running with a destroyed self.
            g_signal_handlers_disconnect_by_data(icon.get(), this);
            gtk_status_icon_set_visible(icon.get(), FALSE);
        }
    }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    App& app;
    std::shared_ptr<MenuPicked> picked;
    GObjectPtr<GtkStatusIcon> icon;  // null where there can be no tray
    // The caller's name, or the rid in decimal when none is given; make sets it, and rid, after
    // the table add.
    std::string id;
    std::uint32_t rid = 0;
    std::shared_ptr<Menu> menu;
    bool menu_on_left_click = true;

  private:
    // Every press is an event "tray:click"; the right button, and the left one unless turned
    // off, opens the icon's menu.
    static gboolean on_press(GtkStatusIcon*, GdkEventButton* press, gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        // Double and triple clicks arrive as extra GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS events
        // after the ordinary presses; skipping them reports each physical press once.
        if (press->type != GDK_BUTTON_PRESS) {
            return FALSE;
        }
        // The event is sent for every button, whether or not a menu opens.
        emit_event(self->app, "tray:click",
                   {{"id", self->id},
                    {"rid", self->rid},
                    {"button", press->button},
                    {"position", {{"x", press->x_root}, {"y", press->y_root}}}});
        bool opens = press->button == GDK_BUTTON_SECONDARY ||
                     (press->button == GDK_BUTTON_PRIMARY && self->menu_on_left_click);
        if (!self->menu || !opens) {
            // FALSE lets GTK go on handling the press when no menu opens; TRUE below stops that.
            return FALSE;
        }
        GtkMenu* shown = popup_menu(*self->menu, self->picked);
        // Passing the press event lets GTK place the menu at the pointer.
        gtk_menu_popup_at_pointer(shown, reinterpret_cast<GdkEvent*>(press));
        drop_unshown(shown);
        return TRUE;
    }
};

namespace {

// The status icon's setters; each does nothing for an icon without a tray.
void show_image(GtkStatusIcon* icon, const Icon& image) {
    if (icon) {
        gtk_status_icon_set_from_pixbuf(icon, pixbuf_of(image).get());
    }
}

void show_icon_name(GtkStatusIcon* icon, const std::string& name) {
    if (icon) {
        gtk_status_icon_set_from_icon_name(icon, name.c_str());
    }
}

void show(GtkStatusIcon* icon, bool visible) {
    if (icon) {
        gtk_status_icon_set_visible(icon, visible);
    }
}

// The image `icon` names, or the application's own icon when it names none.
Result<void> set_icon(App& app, const ResourceTable& table, TrayIcon& tray,
                      std::optional<std::uint32_t> image) {
    // The order of choice is an image resource given by rid, then the application's default window
    // icon, then a theme icon name. An unknown or non-image rid returns the table's error before
    // anything is shown.
    if (image) {
        show_image(tray.icon.get(), SHELL_TRY(table.get<ImageResource>(*image))->image);
    } else if (const auto& own = app.impl().context.default_window_icon) {
        show_image(tray.icon.get(), *own);
    } else {
        show_icon_name(tray.icon.get(), "application-x-executable");
    }
    return {};
}

Result<std::shared_ptr<Menu>> menu_of(const ResourceTable& table, const Args& args) {
    auto rid = SHELL_TRY(args.optional<std::uint32_t>("menu"));
    // An absent "menu" yields a null menu, so set_menu without one removes the icon's menu.
    if (!rid) {
        return std::shared_ptr<Menu>();
    }
    return SHELL_TRY(table.get<Menu>(*rid));
}

void set_text(GtkStatusIcon* icon, bool tooltip, const std::optional<std::string>& text) {
    if (!icon) {
        return;
    }
    if (tooltip) {
        // A missing tooltip passes null, which clears it; a missing title becomes the empty
        // string.
        gtk_status_icon_set_tooltip_text(icon, text ? text->c_str() : nullptr);
    } else {
        gtk_status_icon_set_title(icon, text ? text->c_str() : "");
    }
}

// The icon's place on the screen in physical pixels; null while no tray holds it.
nlohmann::json rect(GtkStatusIcon* icon) {
    GdkRectangle area{};
    // The geometry is asked for only once the icon sits in a tray; otherwise the answer is null.
    if (!icon || !gtk_status_icon_is_embedded(icon) ||
        !gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr)) {
        return nullptr;
    }
    return {{"position", {{"x", area.x}, {"y", area.y}}},
            {"size", {{"width", area.width}, {"height", area.height}}}};
}

}  // namespace

bool TrayIcons::invoke(App& app, ResourceTable& table, Invocation& invocation,
                       const std::shared_ptr<MenuPicked>& picked) {
    std::string_view command = command_of(invocation);
    // Every name here needs an existing icon's rid. change handles all of them explicitly except
    // set_visible, which falls to its last branch.
    static constexpr std::string_view kOfOneIcon[] = {
        "is_embedded", "rect",      "remove",      "set_icon",    "set_icon_name",
        "set_menu",    "set_title", "set_tooltip", "set_visible", "set_show_menu_on_left_click"};
    Args args(invocation);
    // The table may have closed icons since the last call; dropping the expired entries keeps
    // icons_ from growing.
    std::erase_if(icons_, [](const auto& icon) { return icon.expired(); });
    Result<nlohmann::json> result = nlohmann::json(nullptr);
    if (command == "new") {
        result = make(app, table, args, picked);
    } else if (command == "find") {
        result = find(args);
    } else if (std::find(std::begin(kOfOneIcon), std::end(kOfOneIcon), command) !=
               std::end(kOfOneIcon)) {
        result = change(app, table, command, args);
    } else {
        return false;
    }
    answer(invocation, result);
    return true;
}

Result<nlohmann::json> TrayIcons::make(App& app, ResourceTable& table, const Args& args,
                                       const std::shared_ptr<MenuPicked>& picked) {
    auto id = SHELL_TRY(args.optional<std::string>("id"));
    // The icon is built before all the arguments are checked; an error below drops the only
    // reference, so the icon ends without ever entering the table.
    auto tray = std::make_shared<TrayIcon>(app, picked);
    GtkStatusIcon* icon = tray->icon.get();
    SHELL_TRY(set_icon(app, table, *tray, SHELL_TRY(args.optional<std::uint32_t>("icon"))));
    // This runs after set_icon, so an icon_name given together with icon wins.
    if (auto name = SHELL_TRY(args.optional<std::string>("icon_name"))) {
        show_icon_name(icon, *name);
    }
    set_text(icon, true, SHELL_TRY(args.optional<std::string>("tooltip")));
    set_text(icon, false, SHELL_TRY(args.optional<std::string>("title")));
    tray->menu = SHELL_TRY(menu_of(table, args));
    tray->menu_on_left_click =
        SHELL_TRY(args.optional<bool>("show_menu_on_left_click")).value_or(true);
    bool visible = SHELL_TRY(args.optional<bool>("visible")).value_or(true);
    // The rid is known only after the add, so the id and the GTK name, which default to it, are
    // set afterwards; rid 3 with no "id" gives id "3".
    tray->rid = table.add(tray);
    tray->id = id.value_or(std::to_string(tray->rid));
    if (icon) {
        gtk_status_icon_set_name(icon, tray->id.c_str());
    }
    show(icon, visible);
    // The reference kept here is weak, so closing the handle in the table is enough to end the
    // icon.
    icons_.push_back(tray);
    return nlohmann::json{{"rid", tray->rid}, {"id", tray->id}};
}

Result<nlohmann::json> TrayIcons::find(const Args& args) const {
    auto id = SHELL_TRY(args.required<std::string>("id"));
    // Ids are not checked for uniqueness; with duplicates, the oldest live icon, first in icons_,
    // is the one found.
    for (const auto& weak : icons_) {
        if (auto tray = weak.lock(); tray && tray->id == id) {
            return nlohmann::json{{"rid", tray->rid}, {"id", tray->id}};
        }
    }
    // An id with no icon is not an error; the answer is null.
    return nlohmann::json(nullptr);
}

Result<nlohmann::json> TrayIcons::change(App& app, ResourceTable& table, std::string_view command,
                                         const Args& args) {
    auto rid = SHELL_TRY(args.required<std::uint32_t>("rid"));
    // A handle of another kind fails here with the table's kind-mismatch error.
    auto tray = SHELL_TRY(table.get<TrayIcon>(rid));
    GtkStatusIcon* icon = tray->icon.get();
    if (command == "is_embedded") {
        return nlohmann::json(icon && gtk_status_icon_is_embedded(icon));
    }
    if (command == "rect") {
        return rect(icon);
    }
    if (command == "remove") {
        // `tray` still holds a reference, so the icon ends, and leaves the tray, when this
        // function returns.
        SHELL_TRY(table.close(rid));
    } else if (command == "set_icon") {
        SHELL_TRY(set_icon(app, table, *tray, SHELL_TRY(args.optional<std::uint32_t>("icon"))));
    } else if (command == "set_icon_name") {
        auto name = SHELL_TRY(args.required<std::string>("name"));
        show_icon_name(icon, name);
    } else if (command == "set_menu") {
        tray->menu = SHELL_TRY(menu_of(table, args));
    } else if (command == "set_show_menu_on_left_click") {
        tray->menu_on_left_click = SHELL_TRY(args.required<bool>("enabled"));
    } else if (command == "set_tooltip") {
        set_text(icon, true, SHELL_TRY(args.optional<std::string>("tooltip")));
    } else if (command == "set_title") {
        set_text(icon, false, SHELL_TRY(args.optional<std::string>("title")));
    } else {
        // Given the command list in invoke, only set_visible reaches this branch.
        show(icon, SHELL_TRY(args.required<bool>("visible")));
    }
    return nlohmann::json(nullptr);
}

}  // namespace shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
