#include "navigation_policy_gtk.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "app_address.hpp"
#include "default_handler_gtk.hpp"

namespace shell::gtk {

namespace {

struct Policy {
    App::Impl& impl;
    // The mailto: or tel: address last let through on a user's gesture. The engine cannot show
    // it: in the top document that ends as a failed load, which only the top document reports,
    // and only then does it go to the default handler. A frame's own navigation there, a
    // sandboxed frame's among them, reports nothing and opens nothing.
    std::string gesture_address;
};

std::string scheme_of(const char* uri) {
    GCharPtr scheme(g_uri_parse_scheme(uri));
    if (!scheme) {
        return {};
    }
    GCharPtr lower(g_ascii_strdown(scheme.get(), -1));
    return lower.get();
}

bool hands_over(const std::string& scheme) {
    return scheme == "mailto" || scheme == "tel";
}

bool shown_in_the_webview(const App::Impl& impl, const std::string& scheme, const char* uri) {
    if (scheme == impl.context.config.app_scheme) {
        // Any other spelling of the app origin is an origin of its own that would show the
        // app's pages: one with user info even forwards to itself for ever.
        return exactly_app_origin(uri, impl.context.config.app_origin());
    }
    if (scheme == "http" || scheme == "https" || scheme == "blob" || scheme == "data") {
        return true;
    }
    const std::string_view address = uri;
    return address == "about:blank" || address == "about:srcdoc";
}

// True when the navigation was decided here.
bool decide_navigation(Policy& policy, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) {
        return false;
    }
    const std::string scheme = scheme_of(uri);
    if (shown_in_the_webview(policy.impl, scheme, uri)) {
        return false;
    }
    if (hands_over(scheme) && webkit_navigation_action_is_user_gesture(action) &&
        !external_address_problem(policy.impl.context.access, uri)) {
        policy.gesture_address = uri;
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

bool decide_response(const App::Impl& impl, WebKitWebView* webview,
                     WebKitResponsePolicyDecision* decision) {
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    if (!uri) {
        return false;
    }
    // A response is the first moment that tells the top document's load from a frame's.
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        // A song's object address or a data address shown in place of the page would strand
        // it: nothing leads back, and the page's songs are gone. What the engine cannot show
        // goes on to be saved, as before; a link's download was decided before any response.
        const std::string scheme = scheme_of(uri);
        if ((scheme != "blob" && scheme != "data") ||
            !webkit_response_policy_decision_is_mime_type_supported(decision)) {
            return false;
        }
    } else {
        const std::string& app_origin = impl.context.config.app_origin();
        if (!of_app_origin(uri, app_origin)) {
            return false;
        }
        const char* top = webkit_web_view_get_uri(webview);
        if (top && of_app_origin(top, app_origin)) {
            return false;
        }
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

gboolean on_decide_policy(WebKitWebView* webview, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto& policy = *static_cast<Policy*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return decide_navigation(policy, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(policy.impl, webview, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        default:
            return false;
    }
}

// The top document's navigation to an address that goes to the default handler, let through on
// a gesture, ends here; no error page takes the page's place.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    auto& policy = *static_cast<Policy*>(data);
    if (!uri || !hands_over(scheme_of(uri))) {
        return FALSE;
    }
    const bool cannot_show =
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
    if (cannot_show && !policy.gesture_address.empty() && policy.gesture_address == uri) {
        policy.gesture_address.clear();
        (void)open_with_default_handler(uri);
    }
    return TRUE;
}

}  // namespace

void apply_navigation_policy(App::Impl& impl, WebKitWebView* webview) {
    // The webview owns it: its signals end with it.
    Policy* policy = std::make_unique<Policy>(Policy{impl, {}}).release();
    g_object_set_data_full(G_OBJECT(webview), "shell-navigation-policy", policy, [](gpointer data) {
        std::unique_ptr<Policy>(static_cast<Policy*>(data));
    });
    g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), policy);
    g_signal_connect(webview, "load-failed", G_CALLBACK(on_load_failed), policy);
}

}  // namespace shell::gtk
