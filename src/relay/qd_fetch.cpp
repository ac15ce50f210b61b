#include "qd_fetch.hpp"

#include "exchange.hpp"
#include "relay_request.hpp"

namespace zorvel {

namespace {

// The exchange, written straight into its answer's text, every byte paid for from the budget.
shell::Result<RelayAnswer> answer_exchange(RelayRequest request) {
    AnswerBudget::Room room = answer_budget().room();
    auto text = fetch_relay_response(std::move(request.method), std::move(request.url),
                                     std::move(request.body), std::move(request.headers), room);
    if (text.is_error()) {
        return text.release_error();
    }
    return RelayAnswer{text.release_value(), std::move(room)};
}

}  // namespace

shell::Task<shell::Result<RelayAnswer>> qd_fetch(const shell::Invocation& invocation) {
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
    auto job = shell::runtime().blocking(
        [request = std::move(request)]() mutable { return answer_exchange(std::move(request)); });
    auto answered = co_await job;
    co_return std::move(answered);
}

}  // namespace zorvel
