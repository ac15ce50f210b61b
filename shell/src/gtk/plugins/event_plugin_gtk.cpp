/*
 * Delivers named events between pages. A top document registers a listener with its own handler
 * number and gets back an id. emit or emit_to then runs a delivery script in each matching
 * listener's webview, and unlisten removes a listener by id. Listeners sit in a map keyed by a
 * growing id. A webview's first listen hooks its load-changed signal, so a new load drops every
 * listener of that webview. emit_event lets native code emit to all listeners through every event
 * plug-in the app holds.
 */
#include <map>

#include "arg_decoders.hpp"
#include "embedded_event_page_js.hpp"
#include "plugins_gtk.hpp"

namespace shell::gtk {

namespace {

// Event names are plain words with "-", "/", ":" and "_", so that they read the same everywhere.
Result<std::string> event_name(const Args& args) {
    // An empty name fails, and so does any byte outside ASCII letters, digits and the four marks:
    // "a b" fails on the space, and any non-ASCII byte fails too.
    auto name = SHELL_TRY(args.required<std::string>("event"));
    bool plain = !name.empty();
    for (char c : name) {
        plain = plain && (g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_');
    }
    if (!plain) {
        return args.error("event",
                          "event names may hold only letters, digits, `-`, `/`, `:` and `_`");
    }
    return name;
}

// One registration. `handler` is handed back to the page with each delivery and as the answer to
// unlisten.
struct Listener {
    std::string event;
    std::string webview;    // where the page that listens lives
    std::uint32_t handler;  // the page's own number for its function
};

// Events between pages: a page listens in its webview; an event emitted to all reaches every
// listener of its name, one emitted to a target only the listeners in the webview of that label.
// A page's listeners end with its document.
class EventPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "event"; }

    std::vector<std::string> page_scripts() const override {
        return {std::string(embedded_event_page_js_text())};
    }

    // All four commands need a valid event name first, so a bad name rejects even an emit.
    bool invoke(App& app, Invocation& invocation) override {
        std::string_view command = command_of(invocation);
        if (command != "emit" && command != "emit_to" && command != "listen" &&
            command != "unlisten") {
            return false;
        }
        Args args(invocation);
        auto event = event_name(args);
        if (rejected(invocation, event)) {
            return true;
        }
        if (command == "listen") {
            // Events are delivered to the top document; a frame's numbers would reach its
            // parent's functions.
            if (!invocation.sender().top_frame) {
                invocation.reject("event.listen: only a window's top document can listen");
                return true;
            }
            auto handler = args.required<std::uint32_t>("handler");
            if (rejected(invocation, handler)) {
                return true;
            }
            const std::string& webview = invocation.sender().webview_label;
            // The webview is hooked before the listener is added, so the listener is dropped on
            // the webview's next load.
            watch(app, webview);
            // Ids start at 1 and grow by one per listen, and the page gets this id back.
            std::uint32_t id = next_id_++;
            listeners_.emplace(id, Listener{event.value(), webview, handler.value()});
            invocation.resolve(id);
        } else if (command == "unlisten") {
            auto id = args.required<std::uint32_t>("id");
            if (rejected(invocation, id)) {
                return true;
            }
            auto found = listeners_.find(id.value());
            // A listener is removed only by the webview that registered it, and only under the
            // same event name. One page cannot drop another page's listener by guessing its id.
            if (found == listeners_.end() || found->second.event != event.value() ||
                found->second.webview != invocation.sender().webview_label) {
                invocation.reject("event: no listener " + std::to_string(id.value()) +
                                  " for event `" + event.value() + "` in this webview");
                return true;
            }
            // The handler is read before erase, because erase invalidates `found`.
            std::uint32_t handler = found->second.handler;
            listeners_.erase(found);
            invocation.resolve(handler);
        } else {
            std::optional<std::string> target;
            if (command == "emit_to") {
                auto label = args.required<std::string>("target");
                if (rejected(invocation, label)) {
                    return true;
                }
                target = label.release_value();
            }
            // An absent payload is delivered as null.
            auto payload = args.optional<nlohmann::json>("payload");
            if (rejected(invocation, payload)) {
                return true;
            }
            emit(app, event.value(), target, payload.value().value_or(nullptr));
            invocation.resolve(nullptr);
        }
        return true;
    }

    void emit(App& app, const std::string& event, const std::optional<std::string>& target,
              const nlohmann::json& payload) {
        // Each matching listener gets its own script call. A webview with two listeners for one
        // event runs two scripts, each with its own handler number and id.
        for (const auto& [id, listener] : listeners_) {
            if (listener.event != event || (target && listener.webview != *target)) {
                continue;
            }
            WindowHost* host = app.impl().find_window(listener.webview);
            // A listener whose window or webview is gone is skipped here, but stays in the map.
            if (!host || !host->webview) {
                continue;
            }
            // For handler 3 the script reads deliver(3,{"event":…,"id":…,"payload":…}). The
            // replace handler puts U+FFFD in place of invalid UTF-8, so dump does not throw on it.
            nlohmann::json detail = {{"event", event}, {"id", id}, {"payload", payload}};
            // ASCII-only JSON is a valid script expression whatever the payload holds.
            std::string script =
                "window.__shellEvents&&window.__shellEvents.deliver(" +
                std::to_string(listener.handler) + "," +
                detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
            // No callback is passed, so the script's outcome in the page is not seen here.
            webkit_web_view_evaluate_javascript(host->webview, script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
        }
    }

  private:
    // Drops a webview's listeners when it starts to load another document.
    void watch(App& app, const std::string& label) {
        WindowHost* host = app.impl().find_window(label);
        // The data key marks a webview as already hooked, so repeated listens connect the signal
        // only once.
        if (!host || !host->webview || g_object_get_data(G_OBJECT(host->webview), kWatch)) {
            return;
        }
        g_object_set_data_full(G_OBJECT(host->webview), kWatch, g_strdup(label.c_str()), g_free);
        // The label copied onto the webview lets the handler know which listeners belong to the
        // view that is loading.
        g_signal_connect(host->webview, "load-changed", G_CALLBACK(on_load_changed), this);
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data) {
        const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWatch));
        // Only the start of a load counts; the later load events leave the listeners alone.
        if (load != WEBKIT_LOAD_STARTED || !label) {
            return;
        }
        // Every listener of this webview goes, whatever its event.
        std::erase_if(static_cast<EventPlugin*>(data)->listeners_,
                      [&](const auto& entry) { return entry.second.webview == label; });
    }

    static constexpr const char* kWatch = "shell-event-watch";  // the webview's label
    std::map<std::uint32_t, Listener> listeners_;
    std::uint32_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<Plugin> event_plugin() {
    return std::make_unique<EventPlugin>();
}

void emit_event(App& app, const std::string& event, const nlohmann::json& payload) {
    for (auto& plugin : app.impl().plugins) {
        // dynamic_cast picks the event plug-ins out of all registered plug-ins. If there are none,
        // the event reaches no one.
        if (auto* events = dynamic_cast<EventPlugin*>(plugin.get())) {
            events->emit(app, event, std::nullopt, payload);
        }
    }
}

}  // namespace shell::gtk
