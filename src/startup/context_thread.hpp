#pragma once

#include <memory>

#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace zorvel {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs create_application_context on a thread of its own with an 8 MiB stack and waits for it.
// A thread that cannot be started is fatal.
shell::Context build_context_on_own_thread(std::unique_ptr<shell::Assets> assets);

}  // namespace zorvel
