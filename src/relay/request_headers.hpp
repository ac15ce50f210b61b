// The header lines of a request: the page's, checked before anything is sent, then the client's
// defaults where the page has none. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "curl_handles.hpp"
#include "exchange.hpp"
#include "shell/result.hpp"

namespace zorvel {

// Name and value, in the order they go out.
using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// Leaves out the page's Host, Content-Length and Transfer-Encoding (the client frames the
// request itself); a later header replaces earlier ones of the byte-equal name, unless it is an
// "x-" header. Fails on a name that is no HTTP token or a value that is not printable text.
shell::Result<HeaderLines> request_headers(const std::optional<PageHeaders>& page);

// Whether a line of `name` (any letter case) is there.
bool has_header(const HeaderLines& lines, std::string_view name);

// The lines as libcurl takes them, with libcurl's own additions (a form content type, a
// 100-continue wait) held back where the page did not ask for them.
List curl_header_list(const HeaderLines& lines);

}  // namespace zorvel
