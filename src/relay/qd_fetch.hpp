// The relay command. Runs as a task on the shell's runtime; the exchange itself goes to a
// blocking job, so no worker waits on the network.
#pragma once

#include <string>

#include "shell/invocation.hpp"
#include "shell/result.hpp"
#include "shell/runtime.hpp"

namespace zorvel {

inline constexpr const char* kRefused = "nicht erlaubt";

// Yields the RelayResponse text, or the text that rejects the page's promise. `invocation` must
// outlive the task.
shell::Task<shell::Result<std::string>> qd_fetch(const shell::Invocation& invocation);

}  // namespace zorvel
