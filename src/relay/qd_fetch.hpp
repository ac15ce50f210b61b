// The relay command. Runs as a task on the shell's runtime; the exchange itself, and the writing
// of its answer, go to a blocking job, so no worker waits on the network or for room.
#pragma once

#include <string>

#include "answer_budget.hpp"
#include "shell/invocation.hpp"
#include "shell/result.hpp"
#include "shell/runtime.hpp"

namespace zorvel {

inline constexpr const char* kRefused = "nicht erlaubt";

// The RelayResponse text and the room it takes, to be given back once the text is gone.
struct RelayAnswer {
    std::string json;
    AnswerBudget::Room room;
};

// Yields the RelayResponse, or the text that rejects the page's promise. `invocation` must
// outlive the task.
shell::Task<shell::Result<RelayAnswer>> qd_fetch(const shell::Invocation& invocation);

}  // namespace zorvel
