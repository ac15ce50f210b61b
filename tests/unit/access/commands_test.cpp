/*
 * Checks the static command table. Each command is named plugin.command, and the granted ones make
 * up each plug-in's default set. find_command looks up full names only, and commands_of lists one
 * plug-in's commands in table order. The granted total of 94 is the same figure the access tests
 * expect from the resolved default capability.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shell/commands.hpp"

namespace {

using shell::Command;
using shell::find_command;

// Each plug-in's granted count is checked against the table, and the counts are summed to 94. Then
// the sizes from commands_of for the same ten plug-ins must add up to the whole table.
TEST(CommandTable, GrantsTheDefaultSetsCountsPerPlugin) {
    const std::pair<std::string_view, std::size_t> expected[] = {
        {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"opener", 2},
        {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28},
    };
    std::size_t total = 0;
    for (const auto& [plugin, count] : expected) {
        EXPECT_EQ(shell::granted_count(plugin), count) << plugin;
        total += shell::granted_count(plugin);
    }
    EXPECT_EQ(total, 94u);
    // Every command belongs to one of these plug-ins.
    std::size_t listed = 0;
    for (const auto& entry : expected) {
        listed += shell::commands_of(entry.first).size();
    }
    EXPECT_EQ(listed, shell::kCommands.size());
}

// plugin() and command() split the full name at the dot. Any text that is not exactly a table
// entry gives nullptr: the relay's own name, a bare command, a plug-in alone, another case, a
// trailing space or a cut-off name.
TEST(CommandTable, FindsCommandsByFullNameOnly) {
    const Command* title = find_command("window.title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->plugin(), "window");
    EXPECT_EQ(title->command(), "title");
    EXPECT_TRUE(title->granted());

    for (std::string_view name : {"qd_fetch", "title", "window.", "window", "", "Window.title",
                                  "window.titl", "window.title ", "windows.title"}) {
        EXPECT_EQ(find_command(name), nullptr) << name;
    }
    // A name without a dot is no plug-in, so commands_of returns an empty list for it.
    EXPECT_TRUE(shell::commands_of("qd_fetch").empty());
}

// Pages get only queries of windows and webviews, and the one maximize toggle: everything that
// changes, makes or closes them is listed but outside the default sets.
TEST(CommandTable, WindowAndWebviewSettersAreNotGranted) {
    for (std::string_view name : {"window.set_title",
                                  "window.set_size",
                                  "window.set_min_size",
                                  "window.set_max_size",
                                  "window.set_position",
                                  "window.center",
                                  "window.maximize",
                                  "window.unmaximize",
                                  "window.minimize",
                                  "window.unminimize",
                                  "window.set_fullscreen",
                                  "window.show",
                                  "window.hide",
                                  "window.set_focus",
                                  "window.close",
                                  "window.destroy",
                                  "window.create",
                                  "window.set_decorated",
                                  "window.set_resizable",
                                  "window.set_always_on_top",
                                  "window.set_cursor_position",
                                  "webview.create",
                                  "webview.close",
                                  "webview.set_size",
                                  "webview.set_position",
                                  "webview.set_focus",
                                  "webview.set_zoom",
                                  "webview.show",
                                  "webview.hide",
                                  "webview.reparent"}) {
        // Each listed name must exist in the table, so a renamed command fails here instead of
        // quietly dropping out of the check.
        const Command* command = find_command(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_FALSE(command->granted()) << name;
    }
    // Beyond the listed names, no granted window or webview command may begin with set_.
    for (std::string_view plugin : {"window", "webview"}) {
        for (const Command& command : shell::commands_of(plugin)) {
            if (command.granted()) {
                EXPECT_FALSE(command.command().starts_with("set_")) << command.name;
            }
        }
    }
    ASSERT_NE(find_command("window.toggle_maximize"), nullptr);
    EXPECT_TRUE(find_command("window.toggle_maximize")->granted());
}

// Indexes 0 and 1 pin the table order, which the opener manifest's allow/deny pairs follow.
TEST(CommandTable, OpenerOffersItsTwoCommands) {
    ASSERT_EQ(shell::commands_of("opener").size(), 2u);
    EXPECT_EQ(shell::commands_of("opener")[0].name, "opener.open_url");
    EXPECT_EQ(shell::commands_of("opener")[1].name, "opener.reveal_item");
}

}  // namespace
