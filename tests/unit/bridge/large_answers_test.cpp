/*
 * Tests LargeAnswers, which holds a long answer text for one window and origin and hands it out in
 * pieces under a random token. Each test calls keep to store a text and get its token, piece count
 * and marker, then calls piece to fetch pieces by index. A text is dropped after its last piece,
 * on any wrong request, or by a timer on the default GLib main context. An optional object passed
 * to keep lives as long as the text or its last handed-out piece.
 */
#include "large_answers_gtk.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* kWindow = "main";
constexpr const char* kOrigin = "zorvel://app.localhost";

// Copies the whole contents of a piece into a std::string, using the size GLib reports rather than
// a terminator.
std::string text_of(const GBytesPtr& bytes) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

TEST(large_answers, pieces_add_up_to_the_text_and_never_split_a_character) {
    const std::size_t piece = LargeAnswers::kPiece;
    // "ä" is two bytes and "€" three; placed so that plain cuts would fall inside them.
    const std::string cases[] = {
        std::string(piece, 'a'),
        std::string(piece - 1, 'a') + "\xC3\xA4" + std::string(10, 'b'),
        std::string(piece - 2, 'a') + "\xE2\x82\xAC" + std::string(piece, 'c') + "\xE2\x82\xAC",
        std::string(2 * piece + 5, 'x'),
    };
    for (const auto& text : cases) {
        LargeAnswers answers;
        auto kept = answers.keep(text, kWindow, kOrigin);
        // Splitting only between characters can make pieces shorter than kPiece, so the count may
        // exceed the plain ceiling; a text of 2 * kPiece + 5 bytes needs at least 3.
        EXPECT_GE(kept.pieces, (text.size() + piece - 1) / piece);
        std::string joined;
        for (std::size_t i = 0; i < kept.pieces; ++i) {
            auto bytes = answers.piece(kept.token, i, kWindow, kOrigin);
            ASSERT_TRUE(bytes) << "piece " << i;
            std::string part = text_of(bytes);
            EXPECT_FALSE(part.empty());
            // Every piece must be valid UTF-8 on its own, which fails if a cut falls inside the
            // two-byte ä or the three-byte €.
            EXPECT_TRUE(g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr))
                << "piece " << i << " of a text of " << text.size() << " bytes";
            joined += part;
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(answers.size(), 0u) << "kept after its last piece went out";
    }
}

TEST(large_answers, any_wrong_request_spends_the_token) {
    struct Case {
        const char* what;
        std::size_t index;
        const char* window;
        const char* origin;
    };
    // Each case makes one bad request on a fresh object; the following correct request for piece 0
    // must then fail too, which shows the bad request spent the token.
    const Case cases[] = {
        {"another window", 0, "second", kOrigin},
        {"another origin", 0, kWindow, "https://127.0.0.1:47443"},
        {"a piece that is not there", 7, kWindow, kOrigin},
    };
    const std::string text(LargeAnswers::kPiece + 100, 'z');
    for (const auto& c : cases) {
        LargeAnswers answers;
        auto kept = answers.keep(text, kWindow, kOrigin);
        EXPECT_FALSE(answers.piece(kept.token, c.index, c.window, c.origin)) << c.what;
        EXPECT_FALSE(answers.piece(kept.token, 0, kWindow, kOrigin)) << c.what;
        EXPECT_EQ(answers.size(), 0u) << c.what;
    }

    // A piece can be taken only once: asking for piece 0 a second time fails and spends the token,
    // so piece 1, valid before that, is refused afterwards.
    LargeAnswers answers;
    auto kept = answers.keep(text, kWindow, kOrigin);
    ASSERT_TRUE(answers.piece(kept.token, 0, kWindow, kOrigin));
    EXPECT_FALSE(answers.piece(kept.token, 0, kWindow, kOrigin)) << "a piece asked for twice";
    EXPECT_FALSE(answers.piece(kept.token, 1, kWindow, kOrigin));
    // A token of the right length and alphabet that was never issued is refused.
    EXPECT_FALSE(answers.piece(std::string(64, '0'), 0, kWindow, kOrigin)) << "a made-up token";
}

TEST(large_answers, tokens_are_long_random_and_apart) {
    LargeAnswers answers;
    std::set<std::string> tokens;
    for (int i = 0; i < 100; ++i) {
        auto kept = answers.keep("{}", kWindow, kOrigin);
        // Tokens are 64 lowercase hex characters, and 100 calls on one object must give 100
        // distinct tokens.
        EXPECT_EQ(kept.token.size(), 64u);
        EXPECT_EQ(kept.token.find_first_not_of("0123456789abcdef"), std::string::npos);
        tokens.insert(kept.token);
    }
    EXPECT_EQ(tokens.size(), 100u);
}

TEST(large_answers, an_unfetched_text_is_dropped_in_time) {
    // Built with an argument of 1, under which an unfetched text is expected to go within 30
    // seconds; the one-piece text is fetched at once and leaves with its last piece, so the size
    // of 1 counts only the unfetched "{}".
    LargeAnswers answers(1);
    answers.keep("{}", kWindow, kOrigin);
    auto fetched = answers.keep(std::string(LargeAnswers::kPiece, 'a'), kWindow, kOrigin);
    ASSERT_TRUE(answers.piece(fetched.token, 0, kWindow, kOrigin));
    EXPECT_EQ(answers.size(), 1u);
    GMainContext* context = g_main_context_default();
    gint64 give_up = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    // Runs the default main context, blocking for each event, until the timer drops the text or 30
    // seconds pass, so the check below reports a failure instead of hanging.
    while (answers.size() > 0 && g_get_monotonic_time() < give_up) {
        g_main_context_iteration(context, TRUE);
    }
    EXPECT_EQ(answers.size(), 0u);
}

}  // namespace
}  // namespace shell::gtk

namespace shell::gtk {
namespace {

TEST(large_answers, the_longest_plain_string_travels_apart_from_the_rest) {
    const std::size_t piece = LargeAnswers::kPiece;
    const std::string body(2 * piece + 7, 'Q');
    // The longer string has an escape, so it stays in the JSON text; the plain one goes apart.
    const std::string escaped = std::string(piece, 'e') + "\\\"" + std::string(piece * 2, 'e');
    // esc holds 3 * kPiece + 2 characters including an escaped quote, body holds 2 * kPiece + 7
    // plain characters, and quote ends in an escaped backslash; only body qualifies to travel
    // apart.
    const std::string text = "{\"esc\":\"" + escaped + "\",\"body\":\"" + body +
                             "\",\"quote\":\"a\\\\\",\"status\":200}";
    LargeAnswers answers;
    auto kept = answers.keep(text, kWindow, kOrigin);
    ASSERT_FALSE(kept.marker.empty());
    EXPECT_NE(kept.marker.find(kept.token), std::string::npos);
    // Piece 0 is the JSON text with body's contents replaced by the marker, which carries the
    // token; the remaining pieces are body's contents alone.
    std::string skeleton = text_of(answers.piece(kept.token, 0, kWindow, kOrigin));
    EXPECT_EQ(skeleton, "{\"esc\":\"" + escaped + "\",\"body\":\"" + kept.marker +
                            "\",\"quote\":\"a\\\\\",\"status\":200}");
    std::string joined;
    for (std::size_t i = 1; i < kept.pieces; ++i) {
        joined += text_of(answers.piece(kept.token, i, kWindow, kOrigin));
    }
    EXPECT_EQ(joined, body);
    // Fetching every piece removes the text, so the object is empty before it is reused below.
    EXPECT_EQ(answers.size(), 0u);

    // Short strings, or none at all, leave the text whole.
    for (const std::string& whole :
         {std::string(piece * 3, '1'),
          "[\"" + std::string(piece / 2, 's') + "\"," + std::string(piece * 3, '2') + "]"}) {
        // Both texts are three pieces long, but one has no string and the other's only string is
        // half a piece, so neither gets a marker.
        auto plain = answers.keep(whole, kWindow, kOrigin);
        EXPECT_TRUE(plain.marker.empty());
    }
}

}  // namespace
}  // namespace shell::gtk

namespace shell::gtk {
namespace {

// What comes with a text stays as long as the text does: past its last piece only once that
// piece is gone too, and no longer once a wrong request or the timer drops the text.
TEST(large_answers, what_comes_with_a_text_goes_with_it) {
    // The text needs three pieces; held is moved into keep, so the weak reference alive shows
    // whether anything still owns the object.
    const std::string text(LargeAnswers::kPiece * 2 + 3, 'h');
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> alive = held;

    LargeAnswers answers;
    auto kept = answers.keep(text, kWindow, kOrigin, std::move(held));
    std::vector<GBytesPtr> pieces;
    for (std::size_t i = 0; i < kept.pieces; ++i) {
        // Nothing is released while pieces remain to be fetched.
        EXPECT_FALSE(alive.expired()) << "gone before piece " << i;
        pieces.push_back(answers.piece(kept.token, i, kWindow, kOrigin));
    }
    // The text has left the table after its last request, yet the object lives on while the
    // returned GBytes are held; clearing them releases it.
    EXPECT_EQ(answers.size(), 0u);
    EXPECT_FALSE(alive.expired()) << "gone while its last piece is still in use";
    pieces.clear();
    EXPECT_TRUE(alive.expired());

    auto dropped = std::make_shared<int>(0);
    alive = dropped;
    auto wrong = answers.keep(text, kWindow, kOrigin, std::move(dropped));
    // A request from another window drops the text and its object at once, with no piece handed
    // out.
    EXPECT_FALSE(answers.piece(wrong.token, 0, "second", kOrigin));
    EXPECT_TRUE(alive.expired());

    // With an argument of 1 and no fetch at all, the timer alone must release the object; the loop
    // runs the default main context for up to 30 seconds.
    LargeAnswers short_lived(1);
    auto expiring = std::make_shared<int>(0);
    alive = expiring;
    short_lived.keep(text, kWindow, kOrigin, std::move(expiring));
    gint64 give_up = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!alive.expired() && g_get_monotonic_time() < give_up) {
        g_main_context_iteration(g_main_context_default(), TRUE);
    }
    EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace shell::gtk
