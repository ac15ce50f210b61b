/*
 * Checks base64_encode against the RFC 4648 strings and against OpenSSL's EVP_EncodeBlock over
 * many lengths and all byte values. A guard byte after each output catches writes past
 * base64_encoded_size.
 */
#include "base64.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

// With a guard byte behind the encoding, which must stay as it is.
std::string encode(std::span<const std::uint8_t> bytes) {
    // One byte more than the encoded size, filled with '#', which base64 never writes, so an
    // overrun changes the last byte.
    std::string out(zorvel::base64_encoded_size(bytes.size()) + 1, '#');
    zorvel::base64_encode(bytes, out.data());
    EXPECT_EQ(out.back(), '#') << "written past the encoding of " << bytes.size() << " bytes";
    out.pop_back();
    return out;
}

std::string encode(std::string_view text) {
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Base64, Rfc4648Vectors) {
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("f"), "Zg==");
    EXPECT_EQ(encode("fo"), "Zm8=");
    EXPECT_EQ(encode("foo"), "Zm9v");
    EXPECT_EQ(encode("foob"), "Zm9vYg==");
    EXPECT_EQ(encode("fooba"), "Zm9vYmE=");
    EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
}

TEST(Base64, MatchesAReferenceForEveryLengthAndByte) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(4096);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    for (int i = 0; i < 256; ++i) {
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    // Lengths 0 to 63 go one by one; after that every 61st length is tried: 64, 125, 186, up to
    // 4090.
    for (std::size_t length = 0; length <= data.size(); length += (length < 64 ? 1 : 61)) {
        // EVP_EncodeBlock writes a closing NUL after its output and returns the count without it.
        std::string reference(zorvel::base64_encoded_size(length) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), data.data(),
                                static_cast<int>(length));
        reference.resize(static_cast<std::size_t>(n));
        ASSERT_EQ(encode(std::span(data.data(), length)), reference) << "length " << length;
    }
}

}  // namespace
