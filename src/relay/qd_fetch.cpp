#include "qd_fetch.hpp"

#include "relay_request.hpp"

namespace zorvel {

shell::Task<shell::Result<RelayAnswer>> qd_fetch(const shell::Invocation& invocation,
                                                 std::shared_ptr<const RelayConfig> config) {
    // Only the program's pages and the portal's own may send requests through the relay.
    if (!sender_may_relay(invocation.sender().origin, config->portal_origin)) {
        co_return shell::Error::from_text(kRefused);
    }
    auto decoded = decode_relay_request(invocation);
    if (decoded.is_error()) {
        co_return decoded.release_error();
    }
    RelayRequest request = decoded.release_value();
    if (!has_portal_prefix(request.url, config->portal_origin)) {
        co_return shell::Error::from_text(kRefused);
    }
    // Built in a statement of its own: see Runtime::blocking.
    auto job = shell::runtime().blocking([request = std::move(request), config]() mutable {
        return fetch_exchange(std::move(request.method), std::move(request.url),
                              std::move(request.body), std::move(request.headers), *config);
    });
    auto answered = co_await job;
    co_return std::move(answered);
}

}  // namespace zorvel
