/*
 * Reads qd_fetch's arguments into a RelayRequest and holds the two origin checks the command
 * makes: which sender origins may relay, and whether a URL lies under the portal.
 */
#include "relay_request.hpp"

#include "app_origin.hpp"
#include "shell/args.hpp"

namespace zorvel {

shell::Result<RelayRequest> decode_relay_request(const shell::Invocation& invocation) {
    shell::Args args(invocation);
    RelayRequest request;
    request.url = SHELL_TRY(args.required<std::string>("url"));
    request.method = SHELL_TRY(args.required<std::string>("method"));
    request.body = SHELL_TRY(args.optional<std::string>("body"));
    request.headers = SHELL_TRY(args.optional<PageHeaders>("headers"));
    return request;
}

bool has_portal_prefix(std::string_view url, std::string_view portal_origin) {
    return url.size() > portal_origin.size() && url.starts_with(portal_origin) &&
           url[portal_origin.size()] == '/';
}

bool sender_may_relay(std::string_view origin, std::string_view portal_origin) {
    // Exact byte comparison, with no case folding or trimming.
    return origin == kAppOrigin || origin == portal_origin;
}

}  // namespace zorvel
