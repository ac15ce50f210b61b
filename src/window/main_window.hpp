#pragma once

#include "shell/app.hpp"
#include "shell/result.hpp"

namespace zorvel {

// The setup hook: builds the one window `main` with its webview. Errors come back unchanged.
shell::Result<void> setup_main_window(shell::App& app);

}  // namespace zorvel
