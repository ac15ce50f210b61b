/*
 * Answers whether a sender may run a command, from rules built out of the generated manifests and
 * one capability. build_access_rules resolves the capability into per-command rules and into the
 * opener plug-in's URL scope. The four-argument allows falls back on remote grants, and only for
 * senders outside the app origin whose origin equals a grant's origin.
 */
#include "shell/access.hpp"

#include <algorithm>

#include "shell/commands.hpp"

namespace shell {

bool AccessRules::allows(std::string_view command, std::string_view window_label,
                         bool local) const {
    const auto it = commands.find(command);
    if (it == commands.end()) {
        return false;
    }
    const CommandRule& rule = it->second;
    // The window pattern must match the label; a local_only rule also refuses any sender that is
    // not local.
    return rule.window.matches(window_label) && (local || !rule.local_only);
}

bool AccessRules::allows(std::string_view command, std::string_view window_label, bool local,
                         std::string_view origin) const {
    if (allows(command, window_label, local)) {
        return true;
    }
    // Remote grants only ever admit non-local senders, and a grant with an empty origin admits no
    // one.
    return !local && std::ranges::any_of(remote_grants, [&](const RemoteGrant& grant) {
        return !grant.origin.empty() && grant.origin == origin && grant.command == command &&
               grant.window.matches(window_label);
    });
}

Result<AccessRules> build_access_rules(const Capability& capability) {
    AccessRules rules;
    rules.manifests = build_manifests();
    // Each SHELL_TRY returns the first resolution error, so a partly built AccessRules never
    // leaves this function.
    rules.commands = SHELL_TRY(resolve_commands(rules.manifests, capability));
    rules.opener_scope =
        UrlScope(SHELL_TRY(resolve_global_scope(rules.manifests, capability, kOpenerPlugin)));
    return rules;
}

}  // namespace shell
