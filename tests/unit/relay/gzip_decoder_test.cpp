// The relay's gzip decoder: bodies fed in pieces of any size, several members, the output cap.
#include "gzip_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_server.hpp"

namespace {

using zorvel::GzipDecoder;

struct Fed {
    std::string out;
    bool failed = false;
    bool capped = false;
};

Fed feed_in_pieces(const std::string& body, std::size_t piece, std::size_t cap) {
    auto decoder = GzipDecoder::create().release_value();
    std::vector<std::uint8_t> out;
    Fed fed;
    for (std::size_t at = 0; at < body.size() && !fed.failed && !fed.capped; at += piece) {
        std::string_view part = std::string_view(body).substr(at, piece);
        auto reached =
            decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()),
                         cap - out.size(), [&](std::span<const std::uint8_t> piece) {
                             out.insert(out.end(), piece.begin(), piece.end());
                         });
        fed.failed = reached.is_error();
        fed.capped = !fed.failed && reached.value();
    }
    if (!fed.failed && !fed.capped) {
        fed.failed = decoder.finish().is_error();
    }
    fed.out.assign(out.begin(), out.end());
    return fed;
}

// A body is read up to the cap and no further: damage behind it does not count, whether the
// body arrives in one piece or byte by byte.
TEST(GzipDecoder, DamageBehindTheCapIsNotRead) {
    const std::string plain = "relayed text";
    std::string packed = relay_fixture::gzip(plain);
    packed[packed.size() - 5] ^= 0x55;  // the checksum of the member, after all its data
    for (std::size_t piece : {packed.size(), std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(piece);
        Fed at_cap = feed_in_pieces(packed, piece, plain.size());
        EXPECT_FALSE(at_cap.failed);
        EXPECT_TRUE(at_cap.capped);
        EXPECT_EQ(at_cap.out, plain);

        Fed whole = feed_in_pieces(packed, piece, plain.size() + 1);
        EXPECT_TRUE(whole.failed) << "a damaged member that is read to its end fails";
    }
}

TEST(GzipDecoder, MembersFollowOneAnotherInAnyPieces) {
    const std::string body = relay_fixture::gzip("first, ") + relay_fixture::gzip("second");
    for (std::size_t piece : {body.size(), std::size_t{1}, std::size_t{3}}) {
        Fed fed = feed_in_pieces(body, piece, 1000);
        EXPECT_FALSE(fed.failed) << piece;
        EXPECT_FALSE(fed.capped) << piece;
        EXPECT_EQ(fed.out, "first, second") << piece;
        EXPECT_TRUE(feed_in_pieces(body.substr(0, body.size() - 1), piece, 1000).failed) << piece;
    }
}

}  // namespace
