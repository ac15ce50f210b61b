#include "dispatch.hpp"

#include <string_view>

#include "qd_fetch.hpp"
#include "shell/runtime.hpp"

namespace zorvel {

namespace {

shell::Task<void> answer_qd_fetch(shell::Invocation invocation) {
    auto answer = co_await qd_fetch(invocation);
    if (answer.is_error()) {
        invocation.reject(answer.error().text());
    } else {
        invocation.resolve_json(answer.release_value());
    }
}

}  // namespace

bool dispatch_invoke(shell::Invocation& invocation) {
    return dispatch_command(invocation);
}

bool dispatch_command(shell::Invocation& invocation) {
    if (invocation.command() != std::string_view("qd_fetch")) {
        return false;
    }
    shell::runtime().spawn(answer_qd_fetch(std::move(invocation)));
    return true;
}

}  // namespace zorvel
