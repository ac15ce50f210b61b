/*
 * Checks that RelayTextSink builds the right RelayResponse text when it is given a status, headers
 * and then the body in random pieces. The result must match what whole_text builds from the whole
 * answer in one go. The storage the sink takes must also stay inside its AnswerBudget room.
 * whole_text writes the head, then the Base64 of the body into space reserved in advance, then the
 * closing text. bytes_of gives bodies that are the same on every run.
 */
#include "relay_text_sink.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base64.hpp"
#include "relay_response.hpp"

namespace {

using zorvel::AnswerBudget;
using zorvel::RelayTextSink;

// The RelayResponse text of a whole answer, written in one go.
std::string whole_text(std::uint16_t status, const zorvel::HeaderMap& headers,
                       const std::vector<std::uint8_t>& body) {
    std::string text = zorvel::relay_response_head(status, headers);
    std::size_t at = text.size();
    // The Base64 goes straight into space resized in advance with zero characters, so
    // base64_encoded_size must give exactly the count base64_encode writes.
    text.resize(at + zorvel::base64_encoded_size(body.size()));
    zorvel::base64_encode(body, text.data() + at);
    return text.append(zorvel::kRelayResponseEnd);
}

std::vector<std::uint8_t> bytes_of(std::size_t size, unsigned seed) {
    // The caller picks the seed; the cases pass the body's size, so each case gets the same bytes
    // on every run.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(random());
    }
    return out;
}

// The text written as the body arrives in pieces is the text written of the whole answer.
TEST(RelayTextSink, WritesWhatTheWholeExchangeWouldGive) {
    // Sizes 0 to 5 cover each remainder of size mod 3, which decides the Base64 tail. piece_max 1
    // sends single bytes, so the body is split at every offset. Cases alternate between an
    // announced and an unannounced length.
    struct Case {
        std::size_t size;
        std::size_t piece_max;
        bool announced;
    };
    const Case cases[] = {
        {0, 1, true},         {0, 1, false},          {1, 1, false},
        {2, 1, true},         {3, 2, false},          {4, 3, true},
        {5, 7, false},        {1000, 1, false},       {1000, 5, true},
        {65537, 4096, false}, {1 << 20, 70000, true}, {(1 << 20) + 2, 333333, false},
    };
    zorvel::HeaderMap headers{{"content-type", "text/plain"}, {"x-quote", "say \"hi\"\t\\ bye"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of up to " +
                     std::to_string(c.piece_max) + (c.announced ? ", announced" : ""));
        auto body = bytes_of(c.size, static_cast<unsigned>(c.size));
        AnswerBudget budget(std::size_t{64} << 20, std::size_t{8} << 20);
        std::string text;
        {
            auto room = budget.room();
            RelayTextSink sink(room);
            sink.start(201, headers, c.announced ? std::optional(c.size) : std::nullopt);
            // A fixed seed makes the piece sizes repeat from run to run. Each piece is 1 to
            // piece_max bytes, cut short at the end of the body.
            std::mt19937 random(7);
            std::size_t at = 0;
            while (at < body.size()) {
                // For example, with 3 bytes and piece_max 2, a draw of 1 + r % 2 gives 1 or 2, so
                // the pieces might be 2 and then the last 1.
                std::size_t n = std::min(body.size() - at, 1 + random() % c.piece_max);
                sink.append(std::span(body).subspan(at, n));
                at += n;
            }
            EXPECT_EQ(sink.size(), body.size());
            text = sink.finish();
            // Every byte of capacity the finished text holds must be counted in the room, so no
            // storage is taken past the budget.
            EXPECT_GE(room.held(), text.capacity()) << "storage taken without room";
            if (c.announced) {
                // When the length is known at start, the sink can size its storage once, so the
                // finished text has no spare capacity.
                EXPECT_EQ(text.capacity(), text.size()) << "an announced length is reserved once";
            }
        }
        // The room goes out of scope with the block, so everything it held must be back in the
        // budget.
        EXPECT_EQ(budget.held(), 0u);
        EXPECT_EQ(text, whole_text(201, headers, body));
    }
}

}  // namespace
