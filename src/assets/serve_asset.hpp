#pragma once

#include <string_view>

#include "shell/assets.hpp"

namespace zorvel {

// The asset handler (a shell::AssetHandler): answers one request of the webview to the app
// origin from `assets`. Query and fragment are ignored; a path without a record falls back to
// "<path>.html", "<path>/index.html" and finally the start page, so every answer is 200 with
// "Access-Control-Allow-Origin: <app_origin>" and a Content-Type, unless even "index.html" is
// missing (500, the origin header only). Keeps no state; safe from any thread.
shell::AssetResponse serve_asset(const shell::Assets& assets, std::string_view uri,
                                 std::string_view app_origin);

}  // namespace zorvel
