// RelayResponse: the answer of qd_fetch, written compact with the keys in the order status,
// headers, body; RelayTextSink writes it as the answer is read. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange.hpp"

namespace zorvel {

// The text up to the body's Base64: status, headers, and the body string's opening quote. The
// Base64 and kRelayResponseEnd complete it.
std::string relay_response_head(std::uint16_t status, const HeaderMap& headers);
inline constexpr std::string_view kRelayResponseEnd = "\"}";

}  // namespace zorvel
