// RFC 4648 Base64 (standard alphabet, "=" padding), one bit group at a time: the plain form that
// the harnesses hold the relay's fast code against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_reference {

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The bytes of a well-formed text; decoding stops at the first "=".
inline std::string base64_decode(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(kBase64Alphabet.find(c));
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>(bits >> held));
        }
    }
    return out;
}

}  // namespace fuzz_reference
