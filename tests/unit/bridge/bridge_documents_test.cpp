/*
 * Tests BridgeDocuments, which maps a token to the origin and top-frame flag of the document it
 * was registered with. A lookup needs the exact token, a repeated add cannot rebind a token, and
 * past its capacity the entry used longest ago is dropped.
 */
#include "bridge_documents.hpp"

#include <gtest/gtest.h>

#include <string>

namespace shell::gtk {
namespace {

// Zero-pads n to 32 characters, so token(1) is 31 zeros followed by "1".
std::string token(int n) {
    std::string t = std::to_string(n);
    return std::string(32 - t.size(), '0') + t;
}

TEST(bridge_documents, a_token_names_the_document_it_was_registered_with_and_no_other) {
    BridgeDocuments documents;
    documents.add(token(1), {"zorvel://app.localhost", true});
    documents.add(token(2), {"https://elsewhere.example", false});
    // A second registration of a known token cannot change what it stands for.
    documents.add(token(1), {"https://elsewhere.example", false});

    const auto* app = documents.find(token(1));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->origin, "zorvel://app.localhost");
    EXPECT_TRUE(app->top_frame);
    const auto* other = documents.find(token(2));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->origin, "https://elsewhere.example");
    EXPECT_FALSE(other->top_frame);
    // The empty string and token(1) without its first character both miss, so find matches whole
    // tokens only.
    for (const std::string& unknown : {token(3), std::string(), token(1).substr(1)}) {
        EXPECT_EQ(documents.find(unknown), nullptr) << unknown;
    }
}

TEST(bridge_documents, past_the_limit_the_document_used_longest_ago_goes) {
    BridgeDocuments documents(3);
    documents.add(token(1), {"a", true});
    documents.add(token(2), {"b", false});
    documents.add(token(3), {"c", false});
    // The first document keeps calling; the second is the one left unused longest.
    ASSERT_NE(documents.find(token(1)), nullptr);
    // With room for three, adding a fourth drops token 2, because the find above made token 1 more
    // recent than tokens 2 and 3.
    documents.add(token(4), {"d", false});
    EXPECT_EQ(documents.size(), 3u);
    EXPECT_NE(documents.find(token(1)), nullptr);
    EXPECT_EQ(documents.find(token(2)), nullptr);
    EXPECT_NE(documents.find(token(3)), nullptr);
    EXPECT_NE(documents.find(token(4)), nullptr);
}

}  // namespace
}  // namespace shell::gtk
