/*
 * Routes the page's qd_fetch invocations to the relay. dispatch_command starts answer_qd_fetch on
 * the shell runtime. That task awaits qd_fetch, then either rejects with the error text or
 * resolves with the relay text.
 */
#include "dispatch.hpp"

#include <memory>
#include <string_view>

#include "qd_fetch.hpp"
#include "relay_config.hpp"
#include "relay_request.hpp"
#include "shell/runtime.hpp"

namespace zorvel {

namespace {

shell::Task<void> answer_qd_fetch(shell::Invocation invocation,
                                  std::shared_ptr<const RelayConfig> config) {
    auto answer = co_await qd_fetch(invocation, std::move(config));
    if (answer.is_error()) {
        invocation.reject(answer.error().text());
        co_return;
    }
    RelayAnswer relayed = answer.release_value();
    // The bridge keeps the room as long as it keeps the text.
    invocation.resolve_json_holding(std::move(relayed.json),
                                    std::make_shared<AnswerBudget::Room>(std::move(relayed.room)));
}

}  // namespace

shell::OwnCommand relay_command() {
    return {"qd_fetch",
            [](const shell::Sender& sender) {
                // The sender is checked against the portal origin of the configuration current at
                // each call.
                return sender_may_relay(sender.origin, relay_config()->portal_origin);
            },
            kRefused};
}

bool dispatch_invoke(shell::Invocation& invocation) {
    return dispatch_command(invocation);
}

bool dispatch_command(shell::Invocation& invocation) {
    if (invocation.command() != std::string_view("qd_fetch")) {
        return false;
    }
    // The configuration is taken now, so a later change of relay_config does not affect this call.
    shell::runtime().spawn(answer_qd_fetch(std::move(invocation), relay_config()));
    return true;
}

}  // namespace zorvel
