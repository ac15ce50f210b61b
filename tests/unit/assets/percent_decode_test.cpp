/*
 * Checks percent_decode. Each "%" followed by two hex digits in either case becomes that byte,
 * including NUL and "/". A "%" without two valid hex digits after it is copied as it is, so "%%41"
 * keeps the first "%" and decodes the second. "+" stays a plus sign.
 */
#include "percent_decode.hpp"

#include <gtest/gtest.h>

namespace zorvel {
namespace {

TEST(PercentDecode, DecodesValidEscapesAndKeepsInvalidOnes) {
    struct Case {
        std::string_view text;
        std::string_view decoded;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"zk%2Dzoomhud.js", "zk-zoomhud.js"},
        {"zk%2dzoomhud.js", "zk-zoomhud.js"},
        {"%41%42", "AB"},
        {"%C3%A4", "\xC3\xA4"},
        {"%FF", "\xFF"},
        {"a%00b", "a\0b"sv},
        {"%2F", "/"},
        {"%zz", "%zz"},
        {"%2", "%2"},
        {"100%", "100%"},
        {"%", "%"},
        {"%%41", "%A"},
        {"%4g", "%4g"},
        {"a+b", "a+b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent_decode(c.text), c.decoded) << "text \"" << c.text << "\"";
    }
}

}  // namespace
}  // namespace zorvel
