#include "navigation_policy_gtk.hpp"

#include <string>
#include <string_view>

#include "default_handler_gtk.hpp"

namespace shell::gtk {

namespace {

std::string scheme_of(const char* uri) {
    GCharPtr scheme(g_uri_parse_scheme(uri));
    if (!scheme) {
        return {};
    }
    GCharPtr lower(g_ascii_strdown(scheme.get(), -1));
    return lower.get();
}

bool of_app_origin(const App::Impl& impl, const char* uri) {
    const std::string origin = impl.context.config.app_origin();
    const std::string_view address = uri ? uri : "";
    return address.starts_with(origin) &&
           (address.size() == origin.size() || address[origin.size()] == '/' ||
            address[origin.size()] == '?' || address[origin.size()] == '#');
}

bool shown_in_the_webview(const App::Impl& impl, const std::string& scheme, const char* uri) {
    if (scheme == "http" || scheme == "https" || scheme == impl.context.config.app_scheme ||
        scheme == "blob" || scheme == "data") {
        return true;
    }
    const std::string_view address = uri;
    return address == "about:blank" || address == "about:srcdoc";
}

// True when the navigation was decided here.
bool decide_navigation(App::Impl& impl, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) {
        return false;
    }
    const std::string scheme = scheme_of(uri);
    if (shown_in_the_webview(impl, scheme, uri)) {
        return false;
    }
    if ((scheme == "mailto" || scheme == "tel") &&
        !external_address_problem(impl.context.access, uri)) {
        (void)open_with_default_handler(uri);
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

// A response is the first moment that tells a frame's load from the main frame's.
bool decide_response(App::Impl& impl, WebKitWebView* webview,
                     WebKitResponsePolicyDecision* decision) {
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        return false;
    }
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    if (!of_app_origin(impl, uri) || of_app_origin(impl, webkit_web_view_get_uri(webview))) {
        return false;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

gboolean on_decide_policy(WebKitWebView* webview, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return decide_navigation(impl, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(impl, webview, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        default:
            return false;
    }
}

}  // namespace

void apply_navigation_policy(App::Impl& impl, WebKitWebView* webview) {
    g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), &impl);
}

}  // namespace shell::gtk
