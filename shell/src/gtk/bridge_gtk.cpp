#include "bridge_gtk.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "embedded_bridge_isolated_js.hpp"
#include "embedded_bridge_page_js.hpp"
#include "shell/fail_fast.hpp"
#include "shell/random.hpp"

namespace shell::gtk {

namespace {

// Reachable from the isolated world only.
constexpr const char* kHandler = "__shellInvoke";
constexpr const char* kWorld = "shell-bridge";

// Compares without an early exit, so the time taken tells nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// Results from this size on are fetched in pieces (see LargeAnswers).
constexpr std::size_t kLargeAnswer = 8u << 20;

// Who gets an answer: the bridge, and the window and origin of the calling document.
struct ReplyEnd {
    App::Impl* impl;
    std::string window_label;
    std::string origin;
};

// Hands one answer to the main thread, where the reply object may be used.
struct Delivery {
    Delivery(WebKitScriptMessageReply* r, ReplyEnd e, std::string t, bool o, AnswerHold h)
        : reply(r), end(std::move(e)), text(std::move(t)), ok(o), hold(std::move(h)) {}
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery() { webkit_script_message_reply_unref(reply); }

    WebKitScriptMessageReply* reply;  // one reference, released here
    ReplyEnd end;
    std::string text;
    bool ok;
    AnswerHold hold;  // goes with the text
};

// A string value straight from UTF-8 bytes, without the UTF-16 detour of a C string.
GObjectPtr<JSCValue> string_value(JSCContext* js, GBytes* bytes) {
    return GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(js, bytes));
}

GObjectPtr<JSCValue> string_value(JSCContext* js, std::string text) {
    return string_value(js, bytes_taking(std::move(text)).get());
}

// Tells the isolated half how to fetch a kept result: an object, so it cannot pass for one.
GObjectPtr<JSCValue> pieces_value(JSCContext* js, const LargeAnswers::Kept& kept) {
    auto object = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(js, nullptr, nullptr));
    auto token = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(js, kept.token.c_str()));
    auto count =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_number(js, static_cast<double>(kept.pieces)));
    jsc_value_object_set_property(object.get(), "token", token.get());
    jsc_value_object_set_property(object.get(), "pieces", count.get());
    if (!kept.marker.empty()) {
        auto marker = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(js, kept.marker.c_str()));
        jsc_value_object_set_property(object.get(), "long", marker.get());
    }
    return object;
}

// Where an answer's value is built. While a message handler runs, in the message's own context,
// as WebKit's own replies are. An answer that comes later may not hold on to WebKit's context,
// so it is built in a context of the bridge's own: a whole engine instance, made only when the
// first such answer comes.
JSCContext* answer_context(App::Impl& impl) {
    if (impl.handler_js) {
        return impl.handler_js;
    }
    if (!impl.reply_js) {
        impl.reply_js = GObjectPtr<JSCContext>::adopt(jsc_context_new());
    }
    return impl.reply_js.get();
}

gboolean deliver(gpointer data) {
    auto& d = *static_cast<Delivery*>(data);
    JSCContext* js = d.ok ? answer_context(*d.end.impl) : nullptr;
    if (!d.ok) {
        webkit_script_message_reply_return_error_message(d.reply, d.text.c_str());
    } else if (d.text.size() >= kLargeAnswer) {
        auto kept = d.end.impl->large_answers.keep(std::move(d.text), d.end.window_label,
                                                   d.end.origin, std::move(d.hold));
        webkit_script_message_reply_return_value(d.reply, pieces_value(js, kept).get());
    } else {
        webkit_script_message_reply_return_value(d.reply,
                                                 string_value(js, std::move(d.text)).get());
    }
    return G_SOURCE_REMOVE;
}

class ReplyResponder final : public Responder {
  public:
    ReplyResponder(WebKitScriptMessageReply* reply, ReplyEnd end)
        : reply_(webkit_script_message_reply_ref(reply)), end_(std::move(end)) {}

    ~ReplyResponder() override {
        if (reply_) {
            send("the command was dropped", false);
        }
    }

    void resolve_json(std::string json_text) override { send(std::move(json_text), true); }
    void resolve_json_holding(std::string json_text, AnswerHold hold) override {
        send(std::move(json_text), true, std::move(hold));
    }
    void reject(std::string text) override { send(std::move(text), false); }

  private:
    void send(std::string text, bool ok, AnswerHold hold = {}) {
        if (!reply_) {
            return;
        }
        auto delivery = std::make_unique<Delivery>(std::exchange(reply_, nullptr), std::move(end_),
                                                   std::move(text), ok, std::move(hold));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT, deliver, delivery.release(),
            [](gpointer p) { std::unique_ptr<Delivery>(static_cast<Delivery*>(p)); });
    }

    WebKitScriptMessageReply* reply_;
    ReplyEnd end_;
};

std::string string_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

// A binary string (one character a byte, 0 to 255) arrives as UTF-8: one or two bytes a char.
Bytes binary_string_bytes(JSCValue* value) {
    GBytes* utf8 = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* p =
        static_cast<const unsigned char*>(utf8 ? g_bytes_get_data(utf8, &size) : nullptr);
    Bytes out;
    out.reserve(size);
    for (gsize i = 0; i < size; ++i) {
        if (p[i] < 0x80) {
            out.push_back(p[i]);
        } else if ((p[i] & 0xE0) == 0xC0 && i + 1 < size) {
            out.push_back(static_cast<std::uint8_t>(((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F)));
            ++i;
        }
    }
    if (utf8) {
        g_bytes_unref(utf8);
    }
    return out;
}

struct BridgeEnd {
    App::Impl* impl;
    std::string window_label;
    std::string key;
};

// Answers a document's request for one piece of a kept result, within the handler: so the
// message's own context may build the value, and must: building many big values in the
// bridge's context while WebKit's is entered upsets the engine's allocator now and then.
void send_piece(BridgeEnd& end, JSCValue* message, const std::string& token,
                const std::string& origin, WebKitScriptMessageReply* reply) {
    auto index = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "index"));
    double at = index && jsc_value_is_number(index.get()) ? jsc_value_to_double(index.get()) : -1;
    GBytesPtr piece;
    if (at >= 0 && at < 1e9 && at == std::floor(at)) {
        piece = end.impl->large_answers.piece(token, static_cast<std::size_t>(at), end.window_label,
                                              origin);
    }
    if (!piece) {
        webkit_script_message_reply_return_error_message(reply, "the result is no longer there");
        return;
    }
    webkit_script_message_reply_return_value(
        reply, string_value(jsc_value_get_context(message), piece.get()).get());
}

// Tells a document's isolated half which commands it may call, so that it sends the arguments
// of those calls only.
void send_callable(BridgeEnd& end, JSCValue* message, const Sender& sender,
                   WebKitScriptMessageReply* reply) {
    std::vector<std::string> names = end.impl->gate->callable(sender);
    std::vector<const char*> strv;
    strv.reserve(names.size() + 1);
    for (const std::string& name : names) {
        strv.push_back(name.c_str());
    }
    strv.push_back(nullptr);
    auto array = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_array_from_strv(jsc_value_get_context(message), strv.data()));
    webkit_script_message_reply_return_value(reply, array.get());
}

// The call's arguments: raw bytes as a binary string, else a JSON text, which is parsed here.
Result<Payload> read_payload(JSCValue* message, const std::string& command) {
    auto bytes = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "bytes"));
    if (bytes && jsc_value_is_string(bytes.get())) {
        return Payload(binary_string_bytes(bytes.get()));
    }
    auto args = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
    if (!args || !jsc_value_is_string(args.get())) {
        return Error::from_text("the arguments of command `" + command + "` did not come");
    }
    GBytes* raw = jsc_value_to_string_as_bytes(args.get());
    gsize size = 0;
    const char* text = raw ? static_cast<const char*>(g_bytes_get_data(raw, &size)) : nullptr;
    auto parsed =
        nlohmann::json::parse(text ? text : "null", text ? text + size : nullptr, nullptr, false);
    if (raw) {
        g_bytes_unref(raw);
    }
    if (parsed.is_discarded()) {
        return Error::from_text("invalid args for command `" + command + "`: not valid JSON");
    }
    return Payload(std::move(parsed));
}

// Every message comes from a document's isolated half, the only world that can reach this
// handler, and carries the key that half holds, with the document's origin as the engine gives
// it. The command's name and its sender are checked before anything else of the call is read.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto& end = *static_cast<BridgeEnd*>(data);
    if (!jsc_value_is_object(message) || !same_key(string_property(message, "key"), end.key)) {
        webkit_script_message_reply_return_error_message(reply, "invalid invoke key");
        return TRUE;
    }
    Sender sender;
    sender.origin = string_property(message, "origin");
    auto top = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "top"));
    sender.top_frame = top && jsc_value_to_boolean(top.get());
    sender.window_label = end.window_label;
    sender.webview_label = end.window_label;

    // Answers given before the handler returns are built in the message's context.
    struct InHandler {
        App::Impl& impl;
        JSCContext* outer;
        ~InHandler() { impl.handler_js = outer; }
    } in_handler{*end.impl, std::exchange(end.impl->handler_js, jsc_value_get_context(message))};
    if (auto token = string_property(message, "piece"); !token.empty()) {
        send_piece(end, message, token, sender.origin, reply);
        return TRUE;
    }
    if (jsc_value_object_has_property(message, "callable")) {
        send_callable(end, message, sender, reply);
        return TRUE;
    }

    std::string command = string_property(message, "cmd");
    auto responder = std::make_shared<ReplyResponder>(
        reply, ReplyEnd{end.impl, end.window_label, sender.origin});
    if (auto refused = end.impl->gate->refusal(command, sender)) {
        responder->reject(std::move(*refused));
        return TRUE;
    }
    auto payload = read_payload(message, command);
    if (payload.is_error()) {
        responder->reject(payload.error().text());
        return TRUE;
    }
    route_invocation(*end.impl, Invocation(std::move(command), payload.release_value(),
                                           std::move(sender), std::move(responder)));
    return TRUE;
}

}  // namespace

std::string page_bridge_script() {
    return std::string(embedded_bridge_page_js_text());
}

void route_invocation(App::Impl& impl, Invocation invocation) {
    const std::string& command = invocation.command();
    auto dot = command.find('.');
    if (dot == std::string::npos) {
        // The application's own commands are not in the access rules; its handler checks them.
        if (!impl.invoke_handler || !impl.invoke_handler(invocation)) {
            invocation.reject("Command " + command + " not found");
        }
        return;
    }
    const Sender& sender = invocation.sender();
    bool local = sender.origin == impl.context.config.app_origin();
    if (!impl.context.access.allows(command, sender.window_label, local, sender.origin)) {
        invocation.reject(command + " not allowed for window `" + sender.window_label +
                          "` and origin " + sender.origin);
        return;
    }
    std::string_view plugin_name(command.data(), dot);
    for (auto& plugin : impl.plugins) {
        if (plugin->serves(plugin_name)) {
            if (!plugin->invoke(*impl.app, invocation)) {
                invocation.reject("Command " + command + " not found");
            }
            return;
        }
    }
    invocation.reject("Command " + command + " not found");
}

void attach_bridge(App::Impl& impl, WebKitUserContentManager* content, WindowHost& host) {
    std::string key = to_hex(impl.invoke_key);
    std::string isolated(embedded_bridge_isolated_js_text());
    if (auto at = isolated.find("@INVOKE_KEY@"); at != std::string::npos) {
        isolated.replace(at, 12, key);
    } else {
        fail_fast("the isolated bridge script has no key slot");
    }
    WebKitUserScript* script = webkit_user_script_new_for_world(
        isolated.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                           kWorld);
    std::string signal = std::string("script-message-with-reply-received::") + kHandler;
    g_signal_connect_data(
        content, signal.c_str(), G_CALLBACK(on_message),
        std::make_unique<BridgeEnd>(BridgeEnd{&impl, host.label, key}).release(),
        [](gpointer p, GClosure*) { std::unique_ptr<BridgeEnd>(static_cast<BridgeEnd*>(p)); },
        GConnectFlags{});
}

}  // namespace shell::gtk
