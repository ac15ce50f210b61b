#include "utf8_lossy.hpp"

#include <gtest/gtest.h>

namespace zorvel {
namespace {

constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD

std::string r(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += R;
    }
    return out;
}

// One replacement for each maximal ill-formed subpart, as browsers decode.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\x80", r(1)},
        {"a\xFF"
         "b",
         "a" + r(1) + "b"},
        {"\xC0\x80", r(2)},  // overlong lead bytes are never valid
        {"\xC1\xBF", r(2)},
        {"\xE0\x80\x80", r(3)},      // overlong three-byte form
        {"\xED\xA0\x80", r(3)},      // surrogate
        {"\xF4\x90\x80\x80", r(4)},  // above U+10FFFF
        {"\xF5\x80", r(2)},
        {"\xE2\x82", r(1)},  // truncated at the end: one replacement
        {"\xE2\x82"
         "A",
         r(1) + "A"},
        {"\xF0\x9F\x8E", r(1)},
        {"\xF0\x9F\x8E"
         "\xF0\x9F\x8E\xB5",
         r(1) + "\xF0\x9F\x8E\xB5"},
        {"\xC3", r(1)},
        {"\xC3\xC3\xA4", r(1) + "\xC3\xA4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << "bytes \"" << c.bytes << "\"";
        std::vector<std::uint8_t> buffer(c.bytes.begin(), c.bytes.end());
        make_utf8_lossy(buffer);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.text) << "in place: " << c.bytes;
    }
}

// Long ASCII runs are checked a word at a time; a sequence at any offset into them, and any
// tail after them, is still found.
TEST(Utf8Lossy, FindsSequencesAtEveryOffsetOfAnAsciiRun) {
    for (std::size_t before = 0; before < 20; ++before) {
        for (std::size_t after : {0u, 1u, 7u, 8u, 9u}) {
            const std::string head(before, 'a');
            const std::string tail(after, 'b');
            EXPECT_EQ(utf8_lossy(head + "\xFF" + tail), head + r(1) + tail)
                << before << "+" << after;
            const std::string valid = head + "\xE2\x82\xAC" + tail;
            EXPECT_EQ(utf8_lossy(valid), valid) << before << "+" << after;
            EXPECT_EQ(utf8_lossy(head + "\xE2\x82"), head + r(1)) << before;
        }
    }
}

}  // namespace
}  // namespace zorvel
