// Semantic versions as the package information reads them: the grammar of Semantic Versioning
// 2.0.0, every part taken over as written.
#include <gtest/gtest.h>

#include "shell/context.hpp"

namespace {

TEST(semver, reads_every_part) {
    struct Case {
        const char* text;
        shell::SemVer version;
    };
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"1.2.3-alpha.1+build.5", {1, 2, 3, "alpha.1", "build.5"}},
        {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
        {"1.0.0-x-y.z--", {1, 0, 0, "x-y.z--", ""}},
        {"1.0.0-0a.01b", {1, 0, 0, "0a.01b", ""}},
        {"1.0.0+001.sha-5114f85", {1, 0, 0, "", "001.sha-5114f85"}},
        {"1.0.0+a-b", {1, 0, 0, "", "a-b"}},
        {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = shell::parse_semver(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.version);
    }
}

TEST(semver, refuses_what_the_grammar_does_not_allow) {
    const char* cases[] = {
        "",
        "1.0",
        "1.0.0.0",
        "v1.0.0",
        "01.0.0",
        "1.00.0",
        "1.0.0-",
        "1.0.0+",
        "1.0.-1",
        "+1.0.0",
        " 1.0.0",
        "1.0.0 ",
        "18446744073709551616.0.0",
        // Pre-release and build identifiers: letters, digits and "-" only, none empty, and a
        // numeric pre-release identifier without leading zeros.
        "1.0.0-01",
        "1.0.0-a..b",
        "1.0.0-a.",
        "1.0.0-.a",
        "1.0.0+a+b",
        "1.0.0+a..b",
        "1.0.0-a b",
        "1.0.0-\xC3\xA4",
        "1.0.0+_",
        "1.0.0-rc.1+",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(shell::parse_semver(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
