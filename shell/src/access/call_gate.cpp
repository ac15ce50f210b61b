/*
 * Decides whether a sender may invoke a command, and if not, which refusal text it gets. Names
 * without a dot are looked up among the gate's own commands, each of which carries its own
 * acceptance check and refusal text. Dotted names go to the AccessRules, and the sender counts as
 * local when its origin equals the app origin. callable lists every known name that refusal lets
 * through, sorted and without repeats. The gate keeps only a pointer to the rules, so the rules
 * must outlive it.
 */
#include "shell/call_gate.hpp"

#include <algorithm>

namespace shell {

namespace {

// The first bytes of `text`, no more than `limit`, cut where no UTF-8 sequence is split.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a sequence's
    // first byte. For example, "aé" is 61 C3 A9 and a limit of 2 lands on A9, so end drops to 1
    // and the result is "a". text[end] is in range because size > limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

CallGate::CallGate(const AccessRules& rules, std::string app_origin, std::vector<OwnCommand> own)
    : rules_(&rules), app_origin_(std::move(app_origin)), own_(std::move(own)) {}

const OwnCommand* CallGate::own(std::string_view command) const {
    auto it = std::find_if(own_.begin(), own_.end(),
                           [&](const OwnCommand& listed) { return listed.name == command; });
    return it == own_.end() ? nullptr : &*it;
}

std::optional<std::string> CallGate::refusal(std::string_view command, const Sender& sender) const {
    // Over-long names are echoed only up to 64 bytes, so the refusal text stays bounded whatever
    // the caller sent.
    if (command.size() > kLongestName) {
        return "Command " + std::string(utf8_prefix(command, 64)) + "… not found";
    }
    if (command.find('.') == std::string_view::npos) {
        const OwnCommand* listed = own(command);
        if (!listed) {
            return "Command " + std::string(command) + " not found";
        }
        // An own command that has no accepts function is always refused with its own refusal text.
        if (!listed->accepts || !listed->accepts(sender)) {
            return listed->refusal;
        }
        return std::nullopt;
    }
    const bool local = sender.origin == app_origin_;
    if (!rules_->allows(command, sender.window_label, local, sender.origin)) {
        return std::string(command) + " not allowed for window `" + sender.window_label +
               "` and origin " + sender.origin;
    }
    return std::nullopt;
}

std::vector<std::string> CallGate::callable(const Sender& sender) const {
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        // Each candidate goes through refusal itself, so the list holds exactly what this sender
        // could call right now.
        if (!refusal(name, sender)) {
            names.emplace_back(name);
        }
    };
    for (const auto& entry : rules_->commands) {
        add(entry.first);
    }
    for (const RemoteGrant& grant : rules_->remote_grants) {
        add(grant.command);
    }
    for (const OwnCommand& command : own_) {
        add(command.name);
    }
    // Plain algorithms: Clang 14 cannot compile libstdc++ 12's ranges.
    std::sort(names.begin(), names.end());
    // One name can come from both the rules and a remote grant; sorting first lets unique drop
    // such repeats.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace shell
