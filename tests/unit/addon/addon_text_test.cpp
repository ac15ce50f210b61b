// The add-on's text as the window gets it: its three origins filled in, none left open.
#include "addon_text.hpp"

#include <gtest/gtest.h>

#include "app_origin.hpp"

namespace {

TEST(AddonText, FillsInEveryOrigin) {
    const std::string text = zorvel::addon_text("https://portal.test:8443");
    EXPECT_NE(text.find("const QD = \"https://portal.test:8443\";"), std::string::npos);
    EXPECT_NE(text.find("const HOME = \"" ZORVEL_HOME_PAGE "\";"), std::string::npos);
    EXPECT_NE(text.find("const APP = \"" + std::string(zorvel::kAppOrigin) + "\";"),
              std::string::npos);
    EXPECT_EQ(text.find("@ZORVEL_"), std::string::npos) << "a value was left out";
    EXPECT_EQ(zorvel::addon_text("https://other.test").find("portal.test"), std::string::npos)
        << "each text is filled in afresh";
}

}  // namespace
