// The running application: the package, the plug-ins, the windows and the event loop.
// Main thread only, except `request_exit`, which any thread may call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell {

class WindowHost;

class App {
  public:
    struct Impl;

    explicit App(std::unique_ptr<Impl> impl);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const Context& context() const;
    const PackageInfo& package_info() const { return context().package_info; }

    // Runs the event loop on the calling (main) thread; calls the setup hook on the loop's first
    // event. Never returns: the process exits with the loop's exit code.
    [[noreturn]] void run();

    // Ends the event loop with `code`.
    void request_exit(int code);

    // The labels of the open windows, in order of creation.
    std::vector<std::string> window_labels() const;
    WindowHost* window(std::string_view label);

    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace shell
