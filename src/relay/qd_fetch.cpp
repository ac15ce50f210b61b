#include "qd_fetch.hpp"

#include "exchange.hpp"
#include "relay_request.hpp"
#include "relay_response.hpp"

namespace zorvel {

shell::Task<shell::Result<std::string>> qd_fetch(const shell::Invocation& invocation) {
    // Only the program's pages and the portal's own may send requests through the relay.
    if (!sender_may_relay(invocation.sender().origin)) {
        co_return shell::Error::from_text(kRefused);
    }
    auto decoded = decode_relay_request(invocation);
    if (decoded.is_error()) {
        co_return decoded.release_error();
    }
    RelayRequest request = decoded.release_value();
    if (!has_portal_prefix(request.url)) {
        co_return shell::Error::from_text(kRefused);
    }
    // Built in a statement of its own: see Runtime::blocking.
    auto exchange = shell::runtime().blocking([request = std::move(request)]() mutable {
        return fetch_exchange(std::move(request.method), std::move(request.url),
                              std::move(request.body), std::move(request.headers));
    });
    auto exchanged = co_await exchange;
    if (exchanged.is_error()) {
        co_return exchanged.release_error();
    }
    co_return write_relay_response(exchanged.release_value());
}

}  // namespace zorvel
