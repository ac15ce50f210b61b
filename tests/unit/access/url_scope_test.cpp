/*
 * Checks the opener's URL scope. A URL is allowed when some allow pattern matches it and no deny
 * pattern does, and the scheme is compared without regard to case. A pattern is a JSON object
 * whose url key holds text; entries of any other shape allow nothing.
 */
#include <gtest/gtest.h>

#include "shell/access.hpp"

namespace {

// Wraps each pattern as a url object, the same shape the opener manifest uses for its scope.
shell::Scope url_scope(std::initializer_list<std::string_view> allow,
                       std::initializer_list<std::string_view> deny = {}) {
    shell::Scope scope;
    for (std::string_view url : allow) {
        scope.allow.push_back({{"url", std::string(url)}});
    }
    for (std::string_view url : deny) {
        scope.deny.push_back({{"url", std::string(url)}});
    }
    return scope;
}

TEST(OpenerScope, OpensOnlyWebMailAndPhoneAddresses) {
    auto rules = shell::build_access_rules(shell::default_capability("main"));
    ASSERT_TRUE(rules.has_value()) << rules.error().text();
    struct Case {
        std::string_view url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"https://example.com/a/b?c=d#e", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:someone@example.com", true},
        {"tel:+49301234567", true},
        // the scheme is case-insensitive, the rest is not looked at
        {"HTTPS://EXAMPLE.COM/Path", true},
        {"MailTo:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.com/", false},
        {"about:blank", false},
        {"httpsx://example.com", false},
        {"http:example.com", false},
        {"https:/example.com", false},
        // relative addresses
        {"", false},
        {"/zorvel-tune/index.html", false},
        {"example.com", false},
        {"//example.com/x", false},
        {" https://example.com", false},
        {"mailto", false},
        {"1http://example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.value().url_in_scope(c.url), c.allowed) << '"' << c.url << '"';
    }
}

TEST(OpenerScope, DeniedPatternsWinOverAllowedOnes) {
    // The deny pattern still blocks an upper-case scheme, so the scheme's case is ignored on the
    // deny side as well.
    const shell::UrlScope scope(url_scope({"https://*"}, {"https://blocked.example/*"}));
    EXPECT_TRUE(scope.allows("https://fine.example/x"));
    EXPECT_FALSE(scope.allows("https://blocked.example/x"));
    EXPECT_FALSE(scope.allows("HTTPS://blocked.example/x"));
}

// Three malformed entries: the wrong key, a number where text belongs, and a bare string that is
// not an object. None of them counts as a pattern.
TEST(OpenerScope, EntriesWithoutATextUrlAllowNothing) {
    shell::Scope scope;
    scope.allow.push_back({{"path", "*"}});
    scope.allow.push_back({{"url", 5}});
    scope.allow.push_back("https://*");
    EXPECT_FALSE(shell::UrlScope(scope).allows("https://example.com"));
}

}  // namespace
