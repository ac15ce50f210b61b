/*
 * Answers an asset request by turning the URI into a relative path and trying four keys built from
 * it in order. It returns the first record found, together with its type.
 */
#include "serve_asset.hpp"

#include <array>
#include <string>

#include "asset_key.hpp"
#include "content_type.hpp"
#include "percent_decode.hpp"
#include "utf8_lossy.hpp"

namespace zorvel {

namespace {

// The request's path as the lookup sees it: without query, fragment and one trailing "/",
// decoded, "index.html" when empty, and without one leading "/".
std::string request_path(std::string_view uri, std::string_view app_origin) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view raw = uri.starts_with(app_origin) ? uri.substr(app_origin.size()) : "";
    if (raw.ends_with('/')) {
        raw.remove_suffix(1);
    }
    // Decoding comes before asset_key, so "a%2Fb" becomes "a/b" and is split into two segments.
    std::string path = utf8_lossy(percent_decode(raw));
    if (path.empty()) {
        return "index.html";
    }
    if (path.front() == '/') {
        path.erase(0, 1);
    }
    return path;
}

}  // namespace

shell::AssetResponse serve_asset(const shell::Assets& assets, std::string_view uri,
                                 std::string_view app_origin) {
    shell::AssetResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));

    const std::string path = request_path(uri, app_origin);
    // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    const std::array<std::string, 4> tries = {path, path + ".html", path + "/index.html",
                                              "index.html"};
    for (const std::string& candidate : tries) {
        std::string key = asset_key(candidate);
        std::optional<std::vector<std::uint8_t>> bytes = assets.get(key);
        if (!bytes) {
            continue;
        }
        if (key.ends_with(".html")) {
            make_utf8_lossy(*bytes);
        }
        // The type is judged from the requested path, not the key. So "docs" served from
        // "/docs.html" has no extension and, without a signature, falls to "text/html".
        response.headers.emplace_back("Content-Type", std::string(content_type(path, *bytes)));
        response.body = std::move(*bytes);
        return response;
    }
    response.status = 500;
    return response;
}

}  // namespace zorvel
