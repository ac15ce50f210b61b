// RelayRequest: the arguments of qd_fetch, decoded member by member. Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "exchange.hpp"
#include "shell/invocation.hpp"
#include "shell/result.hpp"

namespace zorvel {

struct RelayRequest {
    std::string url;
    std::string method;
    std::optional<std::string> body;
    std::optional<PageHeaders> headers;
};

// Decodes `url`, `method`, `body`, `headers` in this order; the first failure is the shell's
// argument error for that member.
shell::Result<RelayRequest> decode_relay_request(const shell::Invocation& invocation);

// Whether `url` begins, byte for byte, with `portal_origin` and one "/".
bool has_portal_prefix(std::string_view url, std::string_view portal_origin);

// Whether documents of `origin` may relay: the program's own pages and the portal's.
bool sender_may_relay(std::string_view origin, std::string_view portal_origin);

}  // namespace zorvel
