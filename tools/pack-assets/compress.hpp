#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/result.hpp"

namespace pack_assets {

// One complete Brotli stream of `bytes` at the highest quality (the build pays, not the user).
shell::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes);

}  // namespace pack_assets
