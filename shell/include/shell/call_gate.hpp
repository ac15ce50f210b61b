// Who may call what, told from a call's command name and its sender alone, before anything else
// of the call is read: plug-in commands by the access rules, the application's own commands by
// the list that the application gives the builder. Immutable once built; any thread may read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access.hpp"
#include "shell/invocation.hpp"

namespace shell {

// One of the application's own commands (a name without a plug-in prefix) and who may call it.
// Only calls from senders that `accepts` lets in reach the application's invoke handler; every
// other one is refused with `refusal`.
struct OwnCommand {
    std::string name;
    bool (*accepts)(const Sender& sender) = nullptr;
    std::string refusal;
};

class CallGate {
  public:
    // No command's name is longer; a longer one is refused without being looked at further.
    static constexpr std::size_t kLongestName = 256;

    // `rules` must outlive the gate.
    CallGate(const AccessRules& rules, std::string app_origin, std::vector<OwnCommand> own);

    // The text that refuses `command` from `sender`, or nothing when the call may go on: "Command
    // <name> not found" for a name without a plug-in prefix that the application does not list,
    // the application's refusal for a sender its command turns away, and "<name> not allowed for
    // window `<label>` and origin <origin>" for a plug-in command the access rules do not grant.
    std::optional<std::string> refusal(std::string_view command, const Sender& sender) const;

    // Every command that `sender` may call (for which `refusal` gives nothing), in name order.
    std::vector<std::string> callable(const Sender& sender) const;

  private:
    const OwnCommand* own(std::string_view command) const;

    const AccessRules* rules_;
    std::string app_origin_;
    std::vector<OwnCommand> own_;
};

}  // namespace shell
