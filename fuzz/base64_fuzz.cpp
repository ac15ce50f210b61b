// Base64 of any bytes: the RFC 4648 text (standard alphabet, "=" padding, no line breaks),
// equal to a plain 6-bits-at-a-time encoding, and decoding back to the bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base64.hpp"
#include "base64_reference.hpp"
#include "property.hpp"

namespace {

using fuzz_reference::kBase64Alphabet;

// RFC 4648, section 4, one bit group at a time.
std::string reference_encode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | data[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            out.push_back(kBase64Alphabet[(bits >> held) & 63]);
        }
    }
    if (held > 0) {
        out.push_back(kBase64Alphabet[(bits << (6 - held)) & 63]);
    }
    while (out.size() % 4 != 0) {
        out.push_back('=');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    // With a guard byte behind the encoding: it fills exactly its share of a buffer.
    std::string text(zorvel::base64_encoded_size(size) + 1, '#');
    zorvel::base64_encode(in, text.data());
    PROPERTY(text.back() == '#', "written past the encoding of %zu bytes", size);
    const std::string_view encoded = std::string_view(text).substr(0, text.size() - 1);

    PROPERTY(encoded.size() == (size + 2) / 3 * 4, "%zu characters for %zu bytes", encoded.size(),
             size);
    const std::size_t padding = (3 - size % 3) % 3;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const bool pad = i >= encoded.size() - padding;
        PROPERTY(
            pad ? encoded[i] == '=' : kBase64Alphabet.find(encoded[i]) != std::string_view::npos,
            "character %zu of %zu is 0x%02x", i, encoded.size(),
            static_cast<unsigned char>(encoded[i]));
    }
    PROPERTY(encoded == reference_encode(data, size), "differs from RFC 4648 for %zu bytes", size);
    PROPERTY(fuzz_reference::base64_decode(encoded) == std::string(in.begin(), in.end()),
             "does not decode back to the %zu bytes", size);
    return 0;
}
