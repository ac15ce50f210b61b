#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel {

// Reads bytes as UTF-8, replacing every ill-formed sequence with U+FFFD: one replacement for each
// maximal subpart of an ill-formed sequence, as Unicode recommends and browsers do.
std::string utf8_lossy(std::string_view bytes);

// The same, in place; a valid buffer (the common case) is left untouched without a copy.
void make_utf8_lossy(std::vector<std::uint8_t>& bytes);

}  // namespace zorvel
