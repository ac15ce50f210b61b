#include "app_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace shell::gtk {
namespace {

constexpr const char* kApp = "zorvel://app.localhost";

struct Case {
    const char* uri;
    bool of_app;   // the same origin, however spelled
    bool exactly;  // spelled as the app origin
};

TEST(app_address, other_spellings_of_the_app_origin_are_its_origin_but_not_its_address) {
    const Case cases[] = {
        {"zorvel://app.localhost", true, true},
        {"zorvel://app.localhost/", true, true},
        {"zorvel://app.localhost/zorvel-tune/index.html?x=1#y", true, true},
        {"zorvel://app.localhost?q", true, true},
        {"zorvel://app.localhost#f", true, true},
        {"zorvel://app.localhost./", true, false},
        {"zorvel://APP.LOCALHOST/", true, false},
        {"ZORVEL://app.localhost/", true, false},
        {"zorvel://u@app.localhost/", true, false},
        {"zorvel://u:p@app.localhost/zorvel-tune/", true, false},
        {"zorvel://app.localhost:1/", false, false},
        {"zorvel://app.localhost.evil/", false, false},
        {"zorvel://app.localhost@evil.example/", false, false},
        {"zorvel://app.localhostx/", false, false},
        {"zorvel://app%2Elocalhost/", true, false},
        {"zorvel://evil.example/?zorvel://app.localhost", false, false},
        {"http://app.localhost/", false, false},
        {"blob:zorvel://app.localhost/0d1f", false, false},
        {"about:blank", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(of_app_origin(c.uri, kApp), c.of_app) << c.uri;
        EXPECT_EQ(exactly_app_origin(c.uri, kApp), c.exactly) << c.uri;
    }
}

TEST(app_address, an_origin_drops_user_info_case_and_one_trailing_dot) {
    const auto origin = origin_of("HTTPS://User:Secret@Example.ORG.:8443/a?b#c");
    ASSERT_TRUE(origin);
    EXPECT_EQ(*origin, (Origin{"https", "example.org", 8443}));
    EXPECT_EQ(origin_of("https://example.org/")->port, -1);
    EXPECT_FALSE(origin_of("mailto:team@example.org"));
    EXPECT_FALSE(origin_of("not an address"));
}

}  // namespace
}  // namespace shell::gtk
