#pragma once

#include <memory>

#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace zorvel {

// The program's entry. Never returns: the process ends with the event loop's exit code, or
// through a fatal error.
[[noreturn]] void start_application();

// Body of the context-creation thread: builds the package around the asset table.
shell::Context create_application_context(std::unique_ptr<shell::Assets> assets);

}  // namespace zorvel
