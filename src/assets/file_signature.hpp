#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvel {

// The media type that the leading bytes of `body` announce, tested against a fixed list of
// signatures in a fixed order (machine formats, images, video, audio, fonts, documents,
// archives, then HTML, XML and shell-script text); nothing when no signature matches.
std::optional<std::string_view> sniff_signature(std::span<const std::uint8_t> body);

}  // namespace zorvel
