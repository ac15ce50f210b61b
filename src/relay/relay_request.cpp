#include "relay_request.hpp"

#include "origins.hpp"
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

bool has_portal_prefix(std::string_view url) {
    std::string_view origin = portal_origin();
    return url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/';
}

bool sender_may_relay(std::string_view origin) {
    return origin == kAppOrigin || origin == portal_origin();
}

}  // namespace zorvel
