// The shell's command table: every command of every built-in plug-in and of the opener, granted
// or not. The permission manifests, the capability and the dispatch are all derived from it.
// Constant data; safe to read from any thread.
//
// A plug-in command is named "<plug-in>.<command>", both parts in snake_case ("window.title").
// Names without a plug-in prefix belong to the application and are not listed here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace shell {

// Whether a plug-in's default permission set grants a command. Commands outside the default
// sets (the setters of windows and webviews, making and closing them) exist so that their
// manifests can name them; no capability of this shell grants them.
enum class Grant : bool { none, by_default };

struct Command {
    std::string_view name;  // "window.title"
    Grant grant;

    constexpr std::string_view plugin() const { return name.substr(0, name.find('.')); }
    // The name within its plug-in ("title"), as the plug-in's manifest lists it.
    constexpr std::string_view command() const { return name.substr(name.find('.') + 1); }
    constexpr bool granted() const { return grant == Grant::by_default; }
};

// The shell's built-in plug-ins in the order of their manifests (the core's default set names
// their default sets in this order), and the opener, whose manifest comes last.
inline constexpr std::array<std::string_view, 9> kBuiltinPlugins = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};
inline constexpr std::string_view kOpenerPlugin = "opener";

// Sorted by name, so by plug-in and then by command: one plug-in's commands are contiguous.
inline constexpr auto kCommands = std::to_array<Command>({
    // app: the application's facts and its event listeners; showing, hiding and theming the
    // application are not granted.
    {"app.bundle_type", Grant::by_default},
    {"app.hide", Grant::none},
    {"app.identifier", Grant::by_default},
    {"app.name", Grant::by_default},
    {"app.register_listener", Grant::by_default},
    {"app.remove_listener", Grant::by_default},
    {"app.set_theme", Grant::none},
    {"app.shell_version", Grant::by_default},
    {"app.show", Grant::none},
    {"app.supports_multiple_windows", Grant::by_default},
    {"app.version", Grant::by_default},
    // event: events between pages and the shell.
    {"event.emit", Grant::by_default},
    {"event.emit_to", Grant::by_default},
    {"event.listen", Grant::by_default},
    {"event.unlisten", Grant::by_default},
    // image: images, held as resources behind handles.
    {"image.from_bytes", Grant::by_default},
    {"image.from_path", Grant::by_default},
    {"image.from_rgba", Grant::by_default},
    {"image.rgba", Grant::by_default},
    {"image.size", Grant::by_default},
    // menu: menus and their items, pop-ups, and menus set as the application's or a window's
    // menu bar.
    {"menu.append", Grant::by_default},
    {"menu.find", Grant::by_default},
    {"menu.insert", Grant::by_default},
    {"menu.is_checked", Grant::by_default},
    {"menu.is_enabled", Grant::by_default},
    {"menu.items", Grant::by_default},
    {"menu.new_check_item", Grant::by_default},
    {"menu.new_item", Grant::by_default},
    {"menu.new_menu", Grant::by_default},
    {"menu.new_separator", Grant::by_default},
    {"menu.new_submenu", Grant::by_default},
    {"menu.popup", Grant::by_default},
    {"menu.prepend", Grant::by_default},
    {"menu.remove", Grant::by_default},
    {"menu.remove_at", Grant::by_default},
    {"menu.set_accelerator", Grant::by_default},
    {"menu.set_as_app_menu", Grant::by_default},
    {"menu.set_as_window_menu", Grant::by_default},
    {"menu.set_checked", Grant::by_default},
    {"menu.set_enabled", Grant::by_default},
    {"menu.set_text", Grant::by_default},
    {"menu.text", Grant::by_default},
    // opener: addresses in the system's default handler, files shown in their folder.
    {"opener.open_url", Grant::by_default},
    {"opener.reveal_item", Grant::by_default},
    // path: base folders of the system, and path arithmetic.
    {"path.base_directory", Grant::by_default},
    {"path.base_name", Grant::by_default},
    {"path.directory_name", Grant::by_default},
    {"path.extension", Grant::by_default},
    {"path.is_absolute", Grant::by_default},
    {"path.join", Grant::by_default},
    {"path.normalize", Grant::by_default},
    {"path.resolve_directory", Grant::by_default},
    // resources: closing a resource handle (image, menu, tray icon).
    {"resources.close", Grant::by_default},
    // tray: status icons in the desktop's tray.
    {"tray.find", Grant::by_default},
    {"tray.is_embedded", Grant::by_default},
    {"tray.new", Grant::by_default},
    {"tray.rect", Grant::by_default},
    {"tray.remove", Grant::by_default},
    {"tray.set_icon", Grant::by_default},
    {"tray.set_icon_name", Grant::by_default},
    {"tray.set_menu", Grant::by_default},
    {"tray.set_show_menu_on_left_click", Grant::by_default},
    {"tray.set_title", Grant::by_default},
    {"tray.set_tooltip", Grant::by_default},
    {"tray.set_visible", Grant::by_default},
    // webview: read-only queries and the developer-tools toggle; making, closing, moving,
    // resizing and restyling webviews are not granted.
    {"webview.clear_browsing_data", Grant::none},
    {"webview.close", Grant::none},
    {"webview.create", Grant::none},
    {"webview.hide", Grant::none},
    {"webview.list", Grant::by_default},
    {"webview.position", Grant::by_default},
    {"webview.reparent", Grant::none},
    {"webview.set_background_color", Grant::none},
    {"webview.set_focus", Grant::none},
    {"webview.set_position", Grant::none},
    {"webview.set_size", Grant::none},
    {"webview.set_zoom", Grant::none},
    {"webview.show", Grant::none},
    {"webview.size", Grant::by_default},
    {"webview.toggle_devtools", Grant::by_default},
    // window: read-only queries of windows and monitors, and the shell's own maximize toggle;
    // every setter (title, size, position, state, visibility, focus, cursor ...), making and
    // closing windows are not granted.
    {"window.center", Grant::none},
    {"window.close", Grant::none},
    {"window.create", Grant::none},
    {"window.current_monitor", Grant::by_default},
    {"window.cursor_position", Grant::by_default},
    {"window.destroy", Grant::none},
    {"window.hide", Grant::none},
    {"window.inner_position", Grant::by_default},
    {"window.inner_size", Grant::by_default},
    {"window.is_always_on_bottom", Grant::by_default},
    {"window.is_always_on_top", Grant::by_default},
    {"window.is_closable", Grant::by_default},
    {"window.is_decorated", Grant::by_default},
    {"window.is_enabled", Grant::by_default},
    {"window.is_focused", Grant::by_default},
    {"window.is_fullscreen", Grant::by_default},
    {"window.is_maximized", Grant::by_default},
    {"window.is_minimized", Grant::by_default},
    {"window.is_modal", Grant::by_default},
    {"window.is_on_all_workspaces", Grant::by_default},
    {"window.is_resizable", Grant::by_default},
    {"window.is_skip_taskbar", Grant::by_default},
    {"window.is_visible", Grant::by_default},
    {"window.list", Grant::by_default},
    {"window.maximize", Grant::none},
    {"window.minimize", Grant::none},
    {"window.monitor_at_point", Grant::by_default},
    {"window.monitors", Grant::by_default},
    {"window.outer_position", Grant::by_default},
    {"window.outer_size", Grant::by_default},
    {"window.primary_monitor", Grant::by_default},
    {"window.request_user_attention", Grant::none},
    {"window.scale_factor", Grant::by_default},
    {"window.set_always_on_bottom", Grant::none},
    {"window.set_always_on_top", Grant::none},
    {"window.set_background_color", Grant::none},
    {"window.set_closable", Grant::none},
    {"window.set_cursor_grab", Grant::none},
    {"window.set_cursor_icon", Grant::none},
    {"window.set_cursor_position", Grant::none},
    {"window.set_cursor_visible", Grant::none},
    {"window.set_decorated", Grant::none},
    {"window.set_enabled", Grant::none},
    {"window.set_focus", Grant::none},
    {"window.set_fullscreen", Grant::none},
    {"window.set_icon", Grant::none},
    {"window.set_ignore_cursor_events", Grant::none},
    {"window.set_max_size", Grant::none},
    {"window.set_min_size", Grant::none},
    {"window.set_modal", Grant::none},
    {"window.set_on_all_workspaces", Grant::none},
    {"window.set_position", Grant::none},
    {"window.set_resizable", Grant::none},
    {"window.set_size", Grant::none},
    {"window.set_skip_taskbar", Grant::none},
    {"window.set_theme", Grant::none},
    {"window.set_title", Grant::none},
    {"window.show", Grant::none},
    {"window.start_dragging", Grant::none},
    {"window.start_resize_dragging", Grant::none},
    {"window.theme", Grant::by_default},
    {"window.title", Grant::by_default},
    {"window.toggle_maximize", Grant::by_default},
    {"window.unmaximize", Grant::none},
    {"window.unminimize", Grant::none},
});

// The command called `name`, or nullptr.
constexpr const Command* find_command(std::string_view name) {
    const Command* const end = kCommands.data() + kCommands.size();
    const Command* it =
        std::lower_bound(kCommands.data(), end, name,
                         [](const Command& c, std::string_view n) { return c.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

// The commands of one plug-in, in name order; empty for a name that is no plug-in.
constexpr std::span<const Command> commands_of(std::string_view plugin) {
    const Command* const end = kCommands.data() + kCommands.size();
    const Command* first =
        std::find_if(kCommands.data(), end, [&](const Command& c) { return c.plugin() == plugin; });
    const Command* last =
        std::find_if(first, end, [&](const Command& c) { return c.plugin() != plugin; });
    return {first, last};
}

// How many commands of `plugin` its default set grants.
constexpr std::size_t granted_count(std::string_view plugin) {
    const auto commands = commands_of(plugin);
    return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(),
                                                  [](const Command& c) { return c.granted(); }));
}

}  // namespace shell
