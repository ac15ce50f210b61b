/*
 * Parses an address with GLib's URI parser and keeps only its scheme, host and port, lower-casing
 * the scheme and host and dropping a trailing dot from the host, so that different spellings of
 * one origin compare equal. exactly_app_origin does no parsing: it checks the text itself.
 */
#include "app_address.hpp"

#include <glib.h>

#include <memory>

namespace shell::gtk {

namespace {

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

std::string lower(const char* text) {
    std::unique_ptr<char, decltype(&g_free)> down(g_ascii_strdown(text, -1), g_free);
    return down.get();
}

}  // namespace

std::optional<Origin> origin_of(std::string_view uri) {
    const std::string text(uri);
    // The host is taken as written, without name lookup rules; GLib still decodes its escapes.
    std::unique_ptr<GUri, UriUnref> parsed(g_uri_parse(
        text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr));
    if (!parsed || !g_uri_get_host(parsed.get())) {
        return std::nullopt;
    }
    Origin origin{lower(g_uri_get_scheme(parsed.get())), lower(g_uri_get_host(parsed.get())),
                  g_uri_get_port(parsed.get())};
    if (origin.host.ends_with('.')) {
        origin.host.pop_back();
    }
    return origin;
}

bool of_app_origin(std::string_view uri, std::string_view app_origin) {
    const auto origin = origin_of(uri);
    // The result is false if either text has no host, even when the other has none either.
    return origin && origin == origin_of(app_origin);
}

bool exactly_app_origin(std::string_view uri, std::string_view app_origin) {
    if (!uri.starts_with(app_origin)) {
        return false;
    }
    const std::string_view rest = uri.substr(app_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace shell::gtk
