#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace serve_assets {

// The head of one HTTP/1.x request, as far as this server cares.
struct RequestHead {
    std::string method;
    std::string target;
    bool http10 = false;
    bool close = false;  // "Connection: close", or HTTP/1.0 without keep-alive
    std::size_t content_length = 0;
    bool chunked = false;  // a body this server cannot frame
};

// Parses the text up to (not including) the blank line; nothing when it is not a request.
std::optional<RequestHead> parse_request_head(std::string_view head);

}  // namespace serve_assets
