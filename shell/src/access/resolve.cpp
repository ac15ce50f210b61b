/*
 * Turns a capability into concrete access. Expansion walks the capability's permission references
 * through the manifests. A reference either names a manifest's default set, whose entries are
 * expanded within that manifest, or names a single permission, which is recorded together with its
 * manifest. resolve_commands allows a command when some granted permission allows it and none
 * denies it, so a deny wins whatever the order. Every surviving command gets the same window
 * pattern and local flag taken from the capability. resolve_global_scope concatenates the scope
 * entries of the permissions granted from one manifest source.
 */
#include <set>

#include "shell/access.hpp"

namespace shell {

namespace {

// Both pointers point into the manifests vector, so they stay valid only while that vector lives
// unchanged.
struct Granted {
    const PermissionManifest* manifest;
    const Permission* permission;
};

// Flattens a capability's permission references into the permissions they stand for, following
// sets into the manifests they name. Each reference is followed once, so a set that names
// itself, directly or not, ends rather than loops.
class Expansion {
  public:
    explicit Expansion(const std::vector<PermissionManifest>& manifests) : manifests_(manifests) {}

    Result<std::vector<Granted>> run(const Capability& capability) {
        for (const std::string& reference : capability.permissions) {
            SHELL_TRY(expand(reference, nullptr));
        }
        // An Expansion keeps its results and its seen keys, which is why each caller below builds
        // a fresh one for each run.
        return std::move(granted_);
    }

  private:
    // `reference` is "<manifest>:<name>", or a bare name within the manifest `within`.
    Result<void> expand(std::string_view reference, const PermissionManifest* within) {
        const auto colon = reference.find(':');
        // Bare names resolve within `within`. At the top level `within` is null, so a capability
        // reference without a colon is an error.
        const PermissionManifest* manifest =
            colon == std::string_view::npos ? within : find_manifest(reference.substr(0, colon));
        if (manifest == nullptr) {
            return Error::from_text("access rules: no manifest for the permission `" +
                                    std::string(reference) + "`");
        }
        const std::string_view name =
            colon == std::string_view::npos ? reference : reference.substr(colon + 1);
        // The key is "<source>:<name>". A repeated reference, such as a default set reached twice,
        // returns success without adding anything.
        if (!seen_.insert(manifest->source + ":" + std::string(name)).second) {
            return {};
        }
        // The default set's identifier is checked ahead of the permission list.
        if (name == manifest->default_set.identifier) {
            for (const std::string& entry : manifest->default_set.permissions) {
                SHELL_TRY(expand(entry, manifest));
            }
            return {};
        }
        for (const Permission& permission : manifest->permissions) {
            if (permission.identifier == name) {
                granted_.push_back({manifest, &permission});
                return {};
            }
        }
        return Error::from_text("access rules: the manifest `" + manifest->source +
                                "` has no permission `" + std::string(name) + "`");
    }

    const PermissionManifest* find_manifest(std::string_view source) const {
        for (const PermissionManifest& manifest : manifests_) {
            if (manifest.source == source) {
                return &manifest;
            }
        }
        return nullptr;
    }

    const std::vector<PermissionManifest>& manifests_;
    std::vector<Granted> granted_;
    std::set<std::string> seen_;
};

}  // namespace

Capability default_capability(std::string window_pattern) {
    return {std::move(window_pattern), true, {"core:default", "opener:default"}};
}

Result<ResolvedCommands> resolve_commands(const std::vector<PermissionManifest>& manifests,
                                          const Capability& capability) {
    // An unknown manifest or permission anywhere in the expansion fails the whole resolution.
    const std::vector<Granted> granted = SHELL_TRY(Expansion(manifests).run(capability));
    std::set<std::string> allowed;
    std::set<std::string> denied;
    for (const Granted& g : granted) {
        for (const std::string& command : g.permission->allow) {
            allowed.insert(g.manifest->source + "." + command);
        }
        for (const std::string& command : g.permission->deny) {
            denied.insert(g.manifest->source + "." + command);
        }
    }
    // One rule is built here and copied to every allowed command.
    const CommandRule rule{GlobPattern::compile(capability.window_pattern), capability.local_only};
    ResolvedCommands commands;
    for (const std::string& command : allowed) {
        // For example, allowed {p.a, p.b} and denied {p.b} leave only p.a.
        if (!denied.contains(command)) {
            commands.emplace(command, rule);
        }
    }
    return commands;
}

Result<Scope> resolve_global_scope(const std::vector<PermissionManifest>& manifests,
                                   const Capability& capability, std::string_view source) {
    const std::vector<Granted> granted = SHELL_TRY(Expansion(manifests).run(capability));
    Scope scope;
    for (const Granted& g : granted) {
        // Only permissions from the manifest `source` contribute, in expansion order; repeated
        // entries are kept.
        if (g.manifest->source != source) {
            continue;
        }
        const Scope& own = g.permission->scope;
        scope.allow.insert(scope.allow.end(), own.allow.begin(), own.allow.end());
        scope.deny.insert(scope.deny.end(), own.deny.begin(), own.deny.end());
    }
    return scope;
}

}  // namespace shell
