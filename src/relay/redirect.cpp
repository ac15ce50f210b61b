/*
 * Decides which redirects the relay follows, rewrites the method and headers of the request that
 * follows, and moves a libcurl URL handle to a Location resolved against it.
 */
#include "redirect.hpp"

#include "curl_handles.hpp"
#include "http_syntax.hpp"

namespace zorvel {

bool is_redirect(int status) {
    return status >= 300 && status <= 398;
}

bool follows(int status, std::string_view method) {
    if (status == 301 || status == 302 || status == 303) {
        // 301 to 303 are followed for every method; prepare_next_request does the change to GET.
        return true;
    }
    if (status == 307 || status == 308) {
        return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
    }
    return false;
}

void prepare_next_request(int status, std::string& method, HeaderLines& headers) {
    // Example: POST after 303 becomes GET, while HEAD after 301 stays HEAD and any method after
    // 307 or 308 keeps its name.
    if (status <= 303 && method != "GET" && method != "HEAD") {
        method = "GET";
    }
    // Header names are matched without regard to letter case.
    std::erase_if(headers, [](const auto& line) {
        return http::iequals(line.first, "content-length") || http::iequals(line.first, "cookie") ||
               http::iequals(line.first, "authorization");
    });
}

CURLUcode resolve_location(CURLU* url, std::string_view location) {
    // A reference of nothing but a fragment, or of nothing at all, names the address itself;
    // libcurl would take it for a path.
    if (location.empty() || location.front() == '#') {
        std::string_view fragment = location.empty() ? location : location.substr(1);
        if (fragment.empty()) {
            // Both "#" and an empty location clear the fragment, while "#top" sets it to "top".
            return curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
        }
        return set_url_part(url, CURLUPART_FRAGMENT, fragment, CURLU_URLENCODE);
    }
    return set_url_part(url, CURLUPART_URL, location, CURLU_URLENCODE | CURLU_ALLOW_SPACE);
}

}  // namespace zorvel
