// A plug-in adds named commands ("<plug-in>.<command>") and page scripts to the shell.
// All calls come on the main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.hpp"
#include "shell/result.hpp"

namespace shell {

class App;

class Plugin {
  public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;
    // Whether commands named "<plugin>.…" come here; a plug-in may take those of another name.
    virtual bool serves(std::string_view plugin) const { return plugin == name(); }
    virtual Result<void> initialize(App&) { return {}; }
    // Scripts run in every document, ahead of the application's own initialization scripts.
    virtual std::vector<std::string> page_scripts() const { return {}; }
    // Called only for commands that passed the access check. True when it took the invocation.
    virtual bool invoke(App&, Invocation&) { return false; }
};

}  // namespace shell
