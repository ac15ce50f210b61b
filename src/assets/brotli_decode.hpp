#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvel {

// Decompresses one complete Brotli stream into a fresh buffer. Nothing when the stream is
// corrupt, ends early or is followed by further bytes. `expected_size`, when known, sizes the
// buffer at once; the result is right whatever it says.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t expected_size = 0);

}  // namespace zorvel
