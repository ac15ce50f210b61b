// The relay command. Runs as a task on the shell's runtime; the exchange itself, and the writing
// of its answer, go to a blocking job, so no worker waits on the network or for room.
#pragma once

#include <memory>

#include "exchange.hpp"
#include "relay_config.hpp"
#include "shell/invocation.hpp"
#include "shell/result.hpp"
#include "shell/runtime.hpp"

namespace zorvel {

inline constexpr const char* kRefused = "nicht erlaubt";

// Yields the RelayResponse, or the text that rejects the page's promise. `invocation` must
// outlive the task; the task and its job keep `config`.
shell::Task<shell::Result<RelayAnswer>> qd_fetch(const shell::Invocation& invocation,
                                                 std::shared_ptr<const RelayConfig> config);

}  // namespace zorvel
