// Base64 of RFC 4648: standard alphabet, padded with "=", no line breaks. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvel {

constexpr std::size_t base64_encoded_size(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// Writes exactly base64_encoded_size(in.size()) characters to `out`.
void base64_encode(std::span<const std::uint8_t> in, char* out);

}  // namespace zorvel
