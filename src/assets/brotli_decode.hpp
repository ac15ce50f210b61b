#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvel {

// Decompresses one complete Brotli stream into a fresh buffer. Nothing when the stream is
// corrupt, ends early or is followed by further bytes.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace zorvel
