/*
 * Checks GlobPattern, where a compiled pattern must match the whole text. A star matches any run
 * of characters, slashes and the empty run included, and a question mark matches exactly one
 * character. Every other character, brackets included, matches only itself, and case matters.
 */
#include <gtest/gtest.h>

#include "shell/access.hpp"

namespace {

TEST(GlobPattern, MatchesWholeTexts) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // "*ab*ab" fails on "abxaba" because that text does not end in ab, however the two stars split
    // it.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "mainx", false},
        {"main", "xmain", false},
        {"main", "mai", false},
        {"main", "Main", false},
        {"main", "", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "any/thing at all", true},
        {"**", "x", true},
        {"a*b", "ab", true},
        {"a*b", "a/x/y/b", true},
        {"a*b", "abc", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"?*", "", false},
        {"*?", "x", true},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxa", false},
        {"a*ab", "aaab", true},  // the star must give back what it took
        {"*ab*ab", "abxabab", true},
        {"*ab*ab", "abxaba", false},
        {"https://*", "https://example.com/a/b?c", true},
        {"https://*", "https:/example.com", false},
        {"[ab]", "[ab]", true},  // no character classes: brackets are literal
        {"[ab]", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::GlobPattern::compile(c.pattern).matches(c.text), c.matches)
            << '"' << c.pattern << "\" against \"" << c.text << '"';
    }
}

// source() returns the pattern exactly as it was given, with repeated stars left as they are.
TEST(GlobPattern, KeepsItsSource) {
    EXPECT_EQ(shell::GlobPattern::compile("ma**?n").source(), "ma**?n");
}

}  // namespace
