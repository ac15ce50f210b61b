// Compile-time checks of the command table's shape; the dispatch and the manifests rely on them.
#include <algorithm>

#include "shell/commands.hpp"

namespace shell {
namespace {

constexpr bool is_snake_case(std::string_view part) {
    // Empty parts and parts with an underscore at either end fail; digits and inner underscores
    // pass. For example, "set_title2" is accepted and "_x" is not.
    if (part.empty() || part.front() == '_' || part.back() == '_') {
        return false;
    }
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

constexpr bool is_known_plugin(std::string_view plugin) {
    return plugin == kOpenerPlugin || std::find(kBuiltinPlugins.begin(), kBuiltinPlugins.end(),
                                                plugin) != kBuiltinPlugins.end();
}

constexpr bool well_formed() {
    return std::all_of(kCommands.begin(), kCommands.end(), [](const Command& c) {
        // Exactly one dot is required, so each name splits into one plug-in part and one command
        // part.
        return std::count(c.name.begin(), c.name.end(), '.') == 1 && is_snake_case(c.plugin()) &&
               is_snake_case(c.command()) && is_known_plugin(c.plugin());
    });
}

constexpr bool sorted_and_unique() {
    return std::adjacent_find(kCommands.begin(), kCommands.end(),
                              [](const Command& a, const Command& b) {
                                  // Flags any neighbouring pair that is not strictly increasing. A
                                  // repeated name therefore fails the check just as an
                                  // out-of-order pair does.
                                  return !(a.name < b.name);
                              }) == kCommands.end();
}

static_assert(well_formed(), "every command is \"<known plug-in>.<snake_case>\"");
static_assert(sorted_and_unique(), "the command table is sorted by name, without repeats");

}  // namespace
}  // namespace shell
