/*
 * Checks how shell::Args pulls named members out of a command's payload and how its errors read.
 * Each error text starts with a fixed prefix naming the member and the command, followed by a type
 * message. That message names the JSON kind found and, for scalars, shows the value in backticks.
 * Required lookups fail when the member is absent. Optional lookups give an empty optional for an
 * absent or null member. A bytes payload fails both kinds of lookup with the same message.
 */
#include "shell/args.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using nlohmann::json;
using StringMap = std::map<std::string, std::string>;

// Builds the part every expected error shares, so each case spells out only the rest. For member
// "x" it gives "invalid args `x` for command `do_it`: ".
std::string prefix(const std::string& member) {
    return "invalid args `" + member + "` for command `do_it`: ";
}

TEST(Args, RequiredString) {
    struct Case {
        json args;
        std::string expected;  // the value, or the full error text
        bool ok;
    };
    // Each row pairs an input with either the extracted value or the whole error text. An empty
    // string is still a value, so it succeeds. A top-level array has no members, so it reports the
    // key as missing, just like an empty object.
    const Case cases[] = {
        {{{"name", "text"}}, "text", true},
        {{{"name", ""}}, "", true},
        {json::object(), prefix("name") + "command do_it missing required key name", false},
        {{{"name", nullptr}}, prefix("name") + "invalid type: null, expected a string", false},
        {{{"name", 5}}, prefix("name") + "invalid type: integer `5`, expected a string", false},
        {{{"name", -2}}, prefix("name") + "invalid type: integer `-2`, expected a string", false},
        {{{"name", 1.5}},
         prefix("name") + "invalid type: floating point `1.5`, expected a string",
         false},
        {{{"name", true}},
         prefix("name") + "invalid type: boolean `true`, expected a string",
         false},
        {{{"name", json::array()}},
         prefix("name") + "invalid type: sequence, expected a string",
         false},
        {{{"name", json::object()}},
         prefix("name") + "invalid type: map, expected a string",
         false},
        {json::array(), prefix("name") + "command do_it missing required key name", false},
    };
    for (const auto& c : cases) {
        shell::Payload payload = c.args;
        auto got = shell::Args("do_it", payload).required<std::string>("name");
        // Tags any failure with the input JSON, so the failing row can be identified.
        SCOPED_TRACE(c.args.dump());
        // An ASSERT failure ends the test before value() or error() is called on the wrong
        // alternative of the result.
        ASSERT_EQ(got.has_value(), c.ok);
        EXPECT_EQ(c.ok ? got.value() : got.error().text(), c.expected);
    }
}

TEST(Args, OptionalTreatsAbsentAndNullAsNothing) {
    shell::Payload payload = json{{"a", nullptr}, {"b", "x"}, {"c", 3}};
    shell::Args args("do_it", payload);
    // Null and a missing key both give a successful, empty optional, not an error.
    EXPECT_EQ(args.optional<std::string>("a").value(), std::nullopt);
    EXPECT_EQ(args.optional<std::string>("missing").value(), std::nullopt);
    EXPECT_EQ(args.optional<std::string>("b").value(), std::optional<std::string>("x"));
    // A member that is present but has the wrong type is still an error, even for optional.
    EXPECT_EQ(args.optional<std::string>("c").error().text(),
              prefix("c") + "invalid type: integer `3`, expected a string");
}

TEST(Args, StringMap) {
    shell::Payload payload =
        json{{"empty", json::object()},          {"good", {{"A", "1"}, {"b", ""}}},
             {"number", {{"A", "1"}, {"n", 5}}}, {"null_value", {{"n", nullptr}}},
             {"list", json::array({"a"})},       {"text", "a: b"}};
    shell::Args args("do_it", payload);
    EXPECT_EQ(args.optional<StringMap>("empty").value(), StringMap{});
    EXPECT_EQ(args.optional<StringMap>("good").value(), (StringMap{{"A", "1"}, {"b", ""}}));
    // A map may hold only strings. A bad entry gets the usual type wording with " for key `n`"
    // added, naming the inner key.
    EXPECT_EQ(args.optional<StringMap>("number").error().text(),
              prefix("number") + "invalid type: integer `5`, expected a string for key `n`");
    EXPECT_EQ(args.optional<StringMap>("null_value").error().text(),
              prefix("null_value") + "invalid type: null, expected a string for key `n`");
    // A member that is not an object is reported as expected "a map". A string shows its text in
    // double quotes rather than backticks.
    EXPECT_EQ(args.optional<StringMap>("list").error().text(),
              prefix("list") + "invalid type: sequence, expected a map");
    EXPECT_EQ(args.optional<StringMap>("text").error().text(),
              prefix("text") + "invalid type: string \"a: b\", expected a map");
}

TEST(Args, BytesPayloadHasNoMembers) {
    // A Bytes payload is raw data with no members. Every lookup fails, optional ones too, and the
    // key is named both in the prefix and in the message.
    shell::Payload payload = shell::Bytes{1, 2, 3};
    shell::Args args("do_it", payload);
    const std::string expected =
        prefix("url") + "expected a value for key `url` but got a bytes payload";
    EXPECT_EQ(args.required<std::string>("url").error().text(), expected);
    EXPECT_EQ(args.optional<std::string>("url").error().text(), expected);
}

}  // namespace
