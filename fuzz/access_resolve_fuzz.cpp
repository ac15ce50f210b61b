// Resolution of a capability against the shell's manifests plus made-up ones (sets that name
// each other in circles, names of no manifest), and the command check a page's invocation
// meets. Resolution ends; it fails exactly when a reference it reaches names nothing; it grants
// what the reached permissions allow and none deny, each under the capability's window pattern;
// and a command passes the check exactly when it is granted for that window and document.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "glob_reference.hpp"
#include "property.hpp"
#include "shell/access.hpp"

namespace {

// The word lists are short, so generated manifests and references often share sources and names:
// references resolve, collide, and form cycles through default sets.
constexpr const char* kSources[] = {"x", "y", "window", "core", "opener", "z"};
constexpr const char* kNames[] = {"default", "allow-a", "deny-a", "allow-b", "p", "set"};
constexpr const char* kCommands[] = {"a", "b", "title", "open_url", "c"};

// One pick in 16 is a random string of up to 12 bytes, which usually names nothing. Otherwise it
// is a uniform pick from `words`, which must not be empty, since the range ends at its size minus
// one.
std::string pick(FuzzedDataProvider& input, const auto& words) {
    if (input.ConsumeIntegralInRange(0, 15) == 0) {
        return input.ConsumeRandomLengthString(12);
    }
    return words[input.ConsumeIntegralInRange<std::size_t>(0, std::size(words) - 1)];
}

// "<source>:<name>" or a bare name.
std::string reference(FuzzedDataProvider& input) {
    // A bare name is looked up in the manifest whose default set lists it. At the capability's top
    // level there is no such manifest, so a bare name there cannot resolve.
    std::string name = pick(input, kNames);
    return input.ConsumeBool() ? pick(input, kSources) + ":" + name : name;
}

shell::PermissionManifest manifest(FuzzedDataProvider& input) {
    shell::PermissionManifest m;
    m.source = pick(input, kSources);
    // One manifest in 8 names its default set "set". Then a reference to "default" reaches a
    // permission of that name, and a reference to "set" reaches the set instead of a permission.
    m.default_set.identifier = input.ConsumeIntegralInRange(0, 7) == 0 ? "set" : "default";
    const int entries = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < entries; ++i) {
        m.default_set.permissions.push_back(reference(input));
    }
    const int permissions = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < permissions; ++i) {
        // Each permission allows or denies exactly one command and may carry one scope entry with
        // a random url.
        shell::Permission p;
        p.identifier = pick(input, kNames);
        (input.ConsumeBool() ? p.allow : p.deny).push_back(pick(input, kCommands));
        if (input.ConsumeBool()) {
            p.scope.allow.push_back({{"url", input.ConsumeRandomLengthString(8)}});
        }
        m.permissions.push_back(std::move(p));
    }
    return m;
}

// `broken` is set by any reference that names nothing; `granted` lists each permission reached, in
// the order the walk reaches it.
struct Reached {
    bool broken = false;
    std::vector<std::pair<const shell::PermissionManifest*, const shell::Permission*>> granted;
};

// Breadth first over the references, each (manifest, name) once.
Reached reach(const std::vector<shell::PermissionManifest>& manifests,
              const shell::Capability& capability) {
    // When several manifests share one source, this model only ever uses the first.
    auto find = [&](std::string_view source) -> const shell::PermissionManifest* {
        for (const auto& m : manifests) {
            if (m.source == source) {
                return &m;
            }
        }
        return nullptr;
    };
    Reached r;
    std::set<std::string> seen;
    std::deque<std::pair<std::string, const shell::PermissionManifest*>> queue;
    for (const std::string& ref : capability.permissions) {
        queue.emplace_back(ref, nullptr);
    }
    while (!queue.empty()) {
        // Copied out, since pop_front destroys the front element.
        auto [ref, within] = queue.front();
        queue.pop_front();
        const auto colon = ref.find(':');
        const shell::PermissionManifest* m =
            colon == std::string::npos ? within : find(ref.substr(0, colon));
        if (m == nullptr) {
            // The walk goes on, but once any reference breaks the whole resolution must fail, so
            // what else it reaches is never compared.
            r.broken = true;
            continue;
        }
        const std::string name = colon == std::string::npos ? ref : ref.substr(colon + 1);
        // The key stops cycles. If the default set of "x" lists "default", the second visit of
        // "x:default" is skipped and the queue drains.
        if (!seen.insert(m->source + ":" + name).second) {
            continue;
        }
        // The default set's identifier wins over a permission of the same name, which is then
        // never reached.
        if (name == m->default_set.identifier) {
            for (const std::string& entry : m->default_set.permissions) {
                queue.emplace_back(entry, m);
            }
            continue;
        }
        // The first permission with the name is taken.
        const shell::Permission* found = nullptr;
        for (const auto& p : m->permissions) {
            if (p.identifier == name) {
                found = &p;
                break;
            }
        }
        if (found == nullptr) {
            r.broken = true;
        } else {
            r.granted.emplace_back(m, found);
        }
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<shell::PermissionManifest> manifests;
    if (input.ConsumeBool()) {
        manifests = shell::build_manifests();
    }
    const int extra = input.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < extra; ++i) {
        manifests.push_back(manifest(input));
    }
    shell::Capability capability;
    capability.window_pattern = input.ConsumeRandomLengthString(8);
    capability.local_only = input.ConsumeBool();
    const int refs = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < refs; ++i) {
        capability.permissions.push_back(reference(input));
    }

    const Reached reached = reach(manifests, capability);
    auto commands = shell::resolve_commands(manifests, capability);
    PROPERTY(commands.is_error() == reached.broken, "resolution %s, but a reference %s",
             commands.is_error() ? "failed" : "succeeded",
             reached.broken ? "names nothing" : "all resolve");
    if (commands.is_error()) {
        return 0;
    }
    // Commands are keyed "<source>.<command>": an allow of "a" in manifest "x" gives "x.a".
    std::set<std::string> allowed;
    std::set<std::string> denied;
    for (const auto& [m, p] : reached.granted) {
        for (const auto& c : p->allow) {
            allowed.insert(m->source + "." + c);
        }
        for (const auto& c : p->deny) {
            denied.insert(m->source + "." + c);
        }
    }
    std::set<std::string> granted;
    for (const auto& [command, rule] : commands.value()) {
        granted.insert(command);
        PROPERTY(rule.window.source() == capability.window_pattern &&
                     rule.local_only == capability.local_only,
                 "the rule of %s is not the capability's", command.c_str());
    }
    std::set<std::string> expected;
    // A deny wins whatever the order: "x.a" allowed by one reached permission and denied by
    // another is not granted.
    for (const auto& c : allowed) {
        if (!denied.contains(c)) {
            expected.insert(c);
        }
    }
    PROPERTY(granted == expected, "%zu commands granted, %zu expected", granted.size(),
             expected.size());

    // Only the scope of source "x" is compared. Its expected entries are those of every reached
    // permission of "x", counted with repeats.
    auto scope = shell::resolve_global_scope(manifests, capability, "x");
    PROPERTY(!scope.is_error(), "the scope failed where the commands resolved");
    std::multiset<std::string> scope_entries;
    std::multiset<std::string> expected_entries;
    // The replace handler lets a random url that is not valid UTF-8 be dumped instead of throwing.
    auto text = [](const nlohmann::json& e) {
        return e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    for (const auto& e : scope.value().allow) {
        scope_entries.insert(text(e));
    }
    for (const auto& [m, p] : reached.granted) {
        if (m->source == "x") {
            for (const auto& e : p->scope.allow) {
                expected_entries.insert(text(e));
            }
        }
    }
    PROPERTY(scope_entries == expected_entries, "scope of %zu entries, %zu expected",
             scope_entries.size(), expected_entries.size());

    // A page's invocation: any command name, window label and kind of document.
    shell::AccessRules rules;
    // The commands are moved out; only `granted` is used from here on.
    rules.commands = commands.release_value();
    // Half the time this is a granted command, so the passing case gets tried; a random string is
    // almost never granted.
    const std::string command = input.ConsumeBool() && !granted.empty()
                                    ? *granted.begin()
                                    : input.ConsumeRandomLengthString(16);
    const std::string label = input.ConsumeRandomLengthString(16);
    const bool local = input.ConsumeBool();
    // The command must be granted, and the label must match the window pattern under the reference
    // matcher. The document must also be local, unless the capability is not local-only.
    const bool may = granted.contains(command) &&
                     fuzzing::glob_reference(capability.window_pattern, label) &&
                     (local || !capability.local_only);
    PROPERTY(rules.allows(command, label, local) == may, "the check of %s %s", command.c_str(),
             may ? "refused" : "let it pass");
    return 0;
}
