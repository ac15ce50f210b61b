// The access rules of an application: the permission manifests of the shell's plug-ins, the one
// capability in its resolved form, and the opener's URL scope. Built once, before the shell is;
// immutable afterwards and safe to read from any thread.
//
// Only plug-in commands ("<plug-in>.<command>") are checked here. The bridge hands commands
// without a plug-in prefix, the application's own, to the application's invoke handler
// unchecked; they need no permission.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"

namespace shell {

// A glob pattern, split into its pieces once so that matching does not parse it again. `*`
// stands for any run of bytes, none and "/" included; `?` for exactly one byte; every other
// byte stands for itself (there is no escape, and comparison is case-sensitive). A pattern
// always compiles.
class GlobPattern {
  public:
    static GlobPattern compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& source() const { return source_; }

  private:
    enum class Kind { literal, any_byte, any_run };
    struct Piece {
        Kind kind;
        std::string text;  // literal pieces only
    };

    std::string source_;
    std::vector<Piece> pieces_;
};

// What a permission allows or denies beyond commands: a list of entries each, every entry a
// JSON object whose members the owning plug-in interprets (the opener's: `url`).
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
    friend bool operator==(const Scope&, const Scope&) = default;
};

// One permission of a manifest: the commands it allows or denies, named as within their plug-in
// ("set_title"), and its scope.
struct Permission {
    std::string identifier;  // "allow-set-title"
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    Scope scope;
};

// A named list of permissions. Entries name a permission of the same manifest ("allow-title")
// or, as "<manifest>:<name>", a permission or set of another one ("window:default").
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

// The permissions of one source: the core or one plug-in.
struct PermissionManifest {
    std::string source;  // "core", "app", ..., "opener"
    PermissionSet default_set;
    std::vector<Permission> permissions;
};

// The URL patterns of the opener's "allow-default-urls" permission, in order.
inline constexpr std::array<std::string_view, 4> kOpenerDefaultUrls = {"mailto:*", "tel:*",
                                                                       "http://*", "https://*"};

// The shell's eleven manifests in their order: core, the nine built-in plug-ins (see
// kBuiltinPlugins), opener. Every plug-in manifest holds its default set and an "allow-"/"deny-"
// pair per command of the command table; the core's default set is the nine plug-ins' default
// sets; the opener's manifest also holds "allow-default-urls", which allows no command and
// carries the opener's URL scope.
std::vector<PermissionManifest> build_manifests();

// A capability as an application declares it: which windows it covers, whether only documents
// served from the app origin may use it, and the permissions it grants ("<manifest>:<name>").
struct Capability {
    std::string window_pattern;  // a glob over window labels; every webview of such a window
    bool local_only = true;
    std::vector<std::string> permissions;
};

// The shell's default operations for app-origin documents in the windows that match
// `window_pattern`: the core's default set (all built-in plug-ins) and the opener's.
Capability default_capability(std::string window_pattern);

// Why a command is allowed. It applies to every webview of a window whose label matches
// `window`, and to remote documents only when `local_only` is false. Rules carry no command
// scope: a scope in a granted permission goes to its plug-in's global scope.
struct CommandRule {
    GlobPattern window;
    bool local_only = true;
};

// Granted commands by full name ("window.title"); name order is plug-in, then command order.
using ResolvedCommands = std::map<std::string, CommandRule, std::less<>>;

// The commands `capability` grants: everything its permissions allow, minus everything they
// deny, each with the capability's rule. Fails when a permission it names is in no manifest.
Result<ResolvedCommands> resolve_commands(const std::vector<PermissionManifest>& manifests,
                                          const Capability& capability);

// The scope entries that the permissions of `capability` give the manifest `source` as a whole.
Result<Scope> resolve_global_scope(const std::vector<PermissionManifest>& manifests,
                                   const Capability& capability, std::string_view source);

// Decides whether an address lies in a scope of `url` patterns: an absolute address (it begins
// with a scheme: a letter, then letters, digits, "+", "-" or ".", then ":") matching an allowed
// pattern and no denied one. The scheme is compared without regard to case, since schemes are
// case-insensitive ("HTTPS://x" counts as "https://x"); the rest byte for byte. Relative
// addresses, and entries without a text `url`, match nothing.
class UrlScope {
  public:
    UrlScope() = default;
    explicit UrlScope(Scope scope);

    const Scope& scope() const { return scope_; }
    bool allows(std::string_view url) const;

  private:
    Scope scope_;
    std::vector<GlobPattern> allow_;
    std::vector<GlobPattern> deny_;
};

// One plug-in command that the documents of one remote origin, one the application trusts, may
// run in the windows whose label matches `window`. The capability gives remote documents none.
struct RemoteGrant {
    std::string origin;  // compared byte for byte with the sender's origin
    GlobPattern window;
    std::string command;  // full name ("opener.open_url")
};

struct AccessRules {
    std::vector<PermissionManifest> manifests;
    ResolvedCommands commands;
    UrlScope opener_scope;
    std::vector<RemoteGrant> remote_grants;

    // Whether the plug-in command `command` may run for a document of the window `window_label`
    // that was served from the app origin (`local`) or not. False for every command the
    // capability does not grant, unknown names and names without a plug-in prefix included.
    bool allows(std::string_view command, std::string_view window_label, bool local) const;
    // The same for a document of `origin`, which a remote grant may let in as well.
    bool allows(std::string_view command, std::string_view window_label, bool local,
                std::string_view origin) const;

    // Whether the opener may open `url` (an absolute address in its global scope).
    bool url_in_scope(std::string_view url) const { return opener_scope.allows(url); }
};

// build_manifests, resolve_commands and resolve_global_scope for the opener, in this order.
Result<AccessRules> build_access_rules(const Capability& capability);

}  // namespace shell
