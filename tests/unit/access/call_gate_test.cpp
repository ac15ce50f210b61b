/*
 * Checks the call gate, which decides from a command name and its sender alone whether a page may
 * call that command, and which names a given sender may call. Each test builds the default rules
 * for the window `main` and adds one remote grant that lets the portal's origin call
 * opener.open_url. It hands those rules to the gate together with the app's origin and one own
 * command, the relay. refusal returns no value when a call may go through and otherwise the text
 * the caller sees. callable must list, sorted, exactly the names that refusal lets through.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "shell/call_gate.hpp"

namespace {

// Passed to the gate as the app's origin: only senders with exactly this origin get the
// capability's commands, as the cases below expect.
constexpr const char* kApp = "zorvel://app.localhost";
constexpr const char* kPortal = "https://portal.example";

// On a build failure this records a test failure and returns empty rules, so the expectations that
// follow fail one by one instead of the fixture aborting.
shell::AccessRules rules_with_portal() {
    auto rules = shell::build_access_rules(shell::default_capability("main"));
    if (!rules) {
        ADD_FAILURE() << rules.error().text();
        return {};
    }
    shell::AccessRules built = rules.release_value();
    // A remote grant holds an origin, a window pattern that is matched whole against the label,
    // and the single command it opens to that origin.
    built.remote_grants.push_back(
        {kPortal, shell::GlobPattern::compile("main"), "opener.open_url"});
    return built;
}

// An application command for the app's pages and the portal's, as the relay is.
shell::OwnCommand relay() {
    // An own command carries its name, a predicate over the sender, and the refusal text used when
    // the predicate says no; this predicate looks at the origin only.
    return {"qd_fetch",
            [](const shell::Sender& sender) {
                return sender.origin == kApp || sender.origin == kPortal;
            },
            "nicht erlaubt"};
}

// Every test sender has the boolean field set to true, and both label fields carry the same window
// name.
shell::Sender from(std::string origin, std::string window = "main") {
    return shell::Sender{std::move(origin), true, window, window};
}

// rules_ is declared before gate_, so it is initialized first and already holds the rules when the
// gate is constructed from it.
class CallGateTest : public ::testing::Test {
  protected:
    shell::AccessRules rules_ = rules_with_portal();
    shell::CallGate gate_{rules_, kApp, {relay()}};
};

TEST_F(CallGateTest, RefusesFromTheNameAndTheSenderAlone) {
    struct Case {
        std::string command;
        std::string origin;
        std::string window;
        std::optional<std::string> refusal;
    };
    // There are three kinds of refusal: a known plug-in command the rules don't allow names the
    // window and the origin, a name that is neither in the table nor an own command is reported as
    // not found, and an own command whose predicate fails gives that command's own text. Names are
    // compared case-sensitively, so QD_FETCH counts as unknown.
    const Case cases[] = {
        {"window.title", kApp, "main", std::nullopt},
        {"opener.open_url", kApp, "main", std::nullopt},
        {"qd_fetch", kApp, "main", std::nullopt},
        {"window.set_title", kApp, "main",
         "window.set_title not allowed for window `main` and origin zorvel://app.localhost"},
        {"no.such_thing", kApp, "main",
         "no.such_thing not allowed for window `main` and origin zorvel://app.localhost"},
        {"QD_FETCH", kApp, "main", "Command QD_FETCH not found"},
        {"foo", kApp, "main", "Command foo not found"},
        {"", kApp, "main", "Command  not found"},
        // The capability covers the window `main` only; the relay asks about the origin only.
        {"window.title", kApp, "other",
         "window.title not allowed for window `other` and origin "
         "zorvel://app.localhost"},
        {"qd_fetch", kApp, "other", std::nullopt},
        // The portal's pages: the opener and the relay, nothing else.
        {"opener.open_url", kPortal, "main", std::nullopt},
        {"qd_fetch", kPortal, "main", std::nullopt},
        {"opener.reveal_item", kPortal, "main",
         "opener.reveal_item not allowed for window `main` and origin https://portal.example"},
        // Every other origin, opaque documents included, gets nothing.
        {"qd_fetch", "http://127.0.0.1:8080", "main", "nicht erlaubt"},
        {"opener.open_url", "http://127.0.0.1:8080", "main",
         "opener.open_url not allowed for window `main` and origin http://127.0.0.1:8080"},
        {"window.title", "null", "main",
         "window.title not allowed for window `main` and origin null"},
        {"qd_fetch", "null", "main", "nicht erlaubt"},
        {"foo", "null", "main", "Command foo not found"},
        // An origin is compared whole: one that merely begins like the app's is another.
        {"window.title", "zorvel://app.localhost.example", "main",
         "window.title not allowed for window `main` and origin zorvel://app.localhost.example"},
    };
    // Every case shares one expectation line, so the command, origin and window are printed to
    // tell a failing case apart.
    for (const Case& c : cases) {
        EXPECT_EQ(gate_.refusal(c.command, from(c.origin, c.window)), c.refusal)
            << c.command << " from " << c.origin << " in " << c.window;
    }
}

// A name exactly kLongestName bytes long is still echoed whole. Anything longer is not looked up,
// and its refusal shows only a cut prefix and an ellipsis.
TEST_F(CallGateTest, ANameTooLongForAnyCommandIsRefusedOnItsFirstCharacters) {
    const std::string at_limit(shell::CallGate::kLongestName, 'a');
    EXPECT_EQ(gate_.refusal(at_limit, from(kApp)), "Command " + at_limit + " not found");

    // This name is 2^20 letters a followed by .title; the message keeps just its first 64 bytes,
    // so the megabyte never reaches the caller.
    EXPECT_EQ(gate_.refusal(std::string(1 << 20, 'a') + ".title", from(kApp)),
              "Command " + std::string(64, 'a') + "… not found");
    // The cut does not split a character: "ü" is two bytes, the 64th byte begins the 32nd.
    std::string umlauts;
    for (int i = 0; i < 200; ++i) {
        umlauts += "ü";
    }
    std::string shown;
    for (int i = 0; i < 32; ++i) {
        shown += "ü";
    }
    // Traced: "x" is byte 1 and each ü takes two bytes, so 64 bytes would end halfway through a ü.
    // The cut therefore keeps 63 bytes, "x" plus 31 ü, which is what shown.substr(0, 62) rebuilds.
    EXPECT_EQ(gate_.refusal("x" + umlauts, from(kApp)),
              "Command x" + shown.substr(0, 62) + "… not found");
}

// The gate's two views are checked against each other: every name that callable lists must pass
// refusal. Each sender gets its own list: the app, the portal, the app in another window, and
// origins with no rights at all.
TEST_F(CallGateTest, CallableListsExactlyWhatTheGateLetsThrough) {
    const std::vector<std::string> app = gate_.callable(from(kApp));
    EXPECT_EQ(app.size(), 95u);  // the capability's 94 and the relay
    EXPECT_TRUE(std::is_sorted(app.begin(), app.end()));
    for (const std::string& name : app) {
        EXPECT_EQ(gate_.refusal(name, from(kApp)), std::nullopt) << name;
    }
    // This command exists in the table, but it is outside the default sets, so it must not be
    // listed.
    EXPECT_EQ(std::count(app.begin(), app.end(), "window.set_title"), 0);

    EXPECT_EQ(gate_.callable(from(kPortal)),
              (std::vector<std::string>{"opener.open_url", "qd_fetch"}));
    EXPECT_EQ(gate_.callable(from(kApp, "other")), std::vector<std::string>{"qd_fetch"});
    for (const char* nobody : {"http://127.0.0.1:8080", "null", ""}) {
        EXPECT_TRUE(gate_.callable(from(nobody)).empty()) << nobody;
    }
}

// With no own commands, a name without a plug-in prefix is simply unknown, while plug-in commands
// are still judged by the rules.
TEST(CallGate, WithoutOwnCommandsNoNameWithoutAPrefixGetsThrough) {
    shell::AccessRules rules = rules_with_portal();
    shell::CallGate gate(rules, kApp, {});
    EXPECT_EQ(gate.refusal("qd_fetch", from(kApp)), "Command qd_fetch not found");
    EXPECT_EQ(gate.refusal("window.title", from(kApp)), std::nullopt);
}

}  // namespace
