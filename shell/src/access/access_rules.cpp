#include "shell/access.hpp"

#include "shell/commands.hpp"

namespace shell {

bool AccessRules::allows(std::string_view command, std::string_view window_label,
                         bool local) const {
    const auto it = commands.find(command);
    if (it == commands.end()) {
        return false;
    }
    const CommandRule& rule = it->second;
    return rule.window.matches(window_label) && (local || !rule.local_only);
}

Result<AccessRules> build_access_rules(const Capability& capability) {
    AccessRules rules;
    rules.manifests = build_manifests();
    rules.commands = SHELL_TRY(resolve_commands(rules.manifests, capability));
    rules.opener_scope =
        UrlScope(SHELL_TRY(resolve_global_scope(rules.manifests, capability, kOpenerPlugin)));
    return rules;
}

}  // namespace shell
