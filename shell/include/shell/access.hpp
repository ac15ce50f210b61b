// The access rules of an application: permission manifests of the shell's plug-ins and the one
// capability, resolved. Immutable once built; may be read from any thread.
#pragma once

#include <string_view>

namespace shell {

struct AccessRules {
    // Whether a plug-in command may run for a document of `window_label`, served from the app
    // origin (`local`) or not.
    bool allows(std::string_view command, std::string_view window_label, bool local) const;
};

}  // namespace shell
