#include <memory>

#include "app_address.hpp"
#include "app_impl.hpp"
#include "downloads_gtk.hpp"

namespace shell::gtk {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string& origin = impl.context.config.app_origin();
    // Only the app origin as written serves the app's pages: another spelling of it is another
    // origin to the engine, one that could pass for the app's.
    if (!uri || !exactly_app_origin(uri, origin)) {
        GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                    "%s is not an address of the app origin %s",
                                    uri ? uri : "(none)", origin.c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    AssetResponse response;
    if (impl.context.assets && impl.context.asset_handler) {
        response = impl.context.asset_handler(*impl.context.assets, uri, origin);
    } else {
        response.status = 500;
    }

    // The body's bytes move into the stream without a copy.
    auto bytes = bytes_taking(std::move(response.body));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes.get()));

    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
    // The header map replaces every header, Content-Type included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void register_app_scheme(App::Impl& impl, WebKitWebContext* context) {
    const std::string& scheme = impl.context.config.app_scheme;
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &impl, nullptr);
    // A secure origin with CORS, so fetch and localStorage behave as on a web origin. Not
    // "local": that would break blob downloads.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

Result<WebKitWebContext*> web_context(App::Impl& impl) {
    if (impl.web_context) {
        return impl.web_context.get();
    }
    if (impl.profile_state.is_error()) {
        return impl.profile_state.error();
    }
    const std::string& id = impl.context.config.identifier;
    std::string data_dir = SHELL_TRY(webview_path(impl.profile.data, id, "data"));
    std::string cache_dir = SHELL_TRY(webview_path(impl.profile.cache, id, "cache"));
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    impl.web_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    register_app_scheme(impl, impl.web_context.get());
    attach_downloads(impl, impl.web_context.get());
    return impl.web_context.get();
}

}  // namespace shell::gtk
