// The opener plug-in: opens addresses with the system's default handler and shows files in their
// folder, within the application's URL scope. Its page script opens qualifying link clicks.
#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell {

std::unique_ptr<Plugin> opener_plugin();

}  // namespace shell
