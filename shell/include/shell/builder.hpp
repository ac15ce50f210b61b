// Configures and builds the shell. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "shell/app.hpp"
#include "shell/call_gate.hpp"
#include "shell/context.hpp"
#include "shell/invocation.hpp"
#include "shell/plugin.hpp"
#include "shell/result.hpp"

namespace shell {

// Called once, on the event loop's first event, before any window exists.
using SetupHook = Result<void> (*)(App& app);

class Builder {
  public:
    // Draws a fresh invoke key from the system's random-number generator and prepares the
    // shell's own page scripts.
    static Builder create();

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& invoke_handler(InvokeHandler handler);
    // Lists one of the application's own commands, which the invoke handler answers. Calls of
    // names that no entry lists never reach the handler.
    Builder& command(OwnCommand command);
    Builder& setup(SetupHook hook);

    // Creates the application and its event loop and initializes the plug-ins: the built-in ones
    // in the order path, event, window, webview, app, resources, image, menu, then the internal
    // channel, then the application's in registration order. The first failure ends the build.
    Result<std::unique_ptr<App>> build(Context context);

  private:
    Builder() = default;

    std::vector<std::unique_ptr<Plugin>> plugins_;
    InvokeHandler invoke_handler_ = nullptr;
    std::vector<OwnCommand> commands_;
    SetupHook setup_ = nullptr;
    std::vector<unsigned char> invoke_key_;
};

}  // namespace shell
