#include "context_menu_gtk.hpp"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "embedded_context_link_js.hpp"
#include "gobject_ptr.hpp"

namespace shell::gtk {

namespace {

constexpr const char* kHandler = "__shellContextLink";
constexpr const char* kWorld = "shell-context-menu";

// What the isolated script said of the menu about to open: the address of its link (none when
// it opened elsewhere) and whether that link is in the top document, where the shell can reach
// it.
struct MenuLink {
    std::optional<std::string> href;
    bool top = false;
};

using SharedLink = std::shared_ptr<MenuLink>;

std::string string_of(JSCValue* value) {
    GCharPtr text(jsc_value_to_string(value));
    return text ? text.get() : "";
}

void on_link_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& link = **static_cast<SharedLink*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    link = MenuLink{};
    if (!jsc_value_is_object(message)) {
        return;
    }
    auto href = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "href"));
    auto top = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "top"));
    if (href && jsc_value_is_string(href.get())) {
        link.href = string_of(href.get());
    }
    link.top = top && jsc_value_to_boolean(top.get());
}

struct OpenLink {
    GObjectPtr<WebKitWebView> webview;
    std::string href;
};

void open_link(GSimpleAction*, GVariant*, gpointer data) {
    const auto& open = *static_cast<OpenLink*>(data);
    // The shell's own call counts as the user's gesture, as the menu item's choice was one.
    const std::string script = "openContextLink(" + nlohmann::json(open.href).dump() + ")";
    webkit_web_view_evaluate_javascript(open.webview.get(), script.c_str(), -1, kWorld, nullptr,
                                        nullptr, nullptr, nullptr);
}

// An item under the stock item's own (translated) label that has the link clicked.
WebKitContextMenuItem* open_link_item(WebKitContextMenuItem* stock, WebKitWebView* webview,
                                      const std::string& href) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(stock);
    const char* label = action ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto simple = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("open-link", nullptr));
    g_signal_connect_data(
        simple.get(), "activate", G_CALLBACK(open_link),
        std::make_unique<OpenLink>(OpenLink{GObjectPtr<WebKitWebView>::retain(webview), href})
            .release(),
        [](gpointer data, GClosure*) { std::unique_ptr<OpenLink>(static_cast<OpenLink*>(data)); },
        GConnectFlags{});
    return webkit_context_menu_item_new_from_gaction(G_ACTION(simple.get()),
                                                     label ? label : "Open Link", nullptr);
}

// Items that would open a window of their own: the program has one window, and a request for
// another creates nothing.
bool opens_a_window(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView* webview, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer data) {
    const MenuLink& link = **static_cast<SharedLink*>(data);
    const char* hit_link = webkit_hit_test_result_context_is_link(hit)
                               ? webkit_hit_test_result_get_link_uri(hit)
                               : nullptr;
    // The link can be clicked only when the isolated script saw this very link in the top
    // document; a link in a frame is beyond the shell's reach, and its items go.
    const bool reachable = hit_link && link.top && link.href && *link.href == hit_link;

    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(at->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        const bool opens_link = action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK ||
                                action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW;
        if (opens_link && reachable) {
            const int position = g_list_index(webkit_context_menu_get_items(menu), item);
            webkit_context_menu_insert(menu, open_link_item(item, webview, *link.href), position);
            webkit_context_menu_remove(menu, item);
        } else if (opens_link || opens_a_window(action)) {
            webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);
    return FALSE;
}

template <typename Callback>
void connect_shared(gpointer instance, const char* signal, Callback callback,
                    const SharedLink& link) {
    g_signal_connect_data(
        instance, signal, G_CALLBACK(callback), std::make_unique<SharedLink>(link).release(),
        [](gpointer data, GClosure*) {
            std::unique_ptr<SharedLink>(static_cast<SharedLink*>(data));
        },
        GConnectFlags{});
}

}  // namespace

void attach_context_menu(WebKitUserContentManager* content, WebKitWebView* webview) {
    const std::string source(embedded_context_link_js_text());
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kWorld);

    auto link = std::make_shared<MenuLink>();
    connect_shared(content, (std::string("script-message-received::") + kHandler).c_str(),
                   on_link_message, link);
    connect_shared(webview, "context-menu", on_context_menu, link);
}

}  // namespace shell::gtk
