// RelayResponse: the answer of qd_fetch, written compact with the keys in the order status,
// headers, body, in one buffer of its final size. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange.hpp"

namespace zorvel {

// Consumes the exchange: its body is encoded into the text and then let go.
std::string write_relay_response(Exchange exchange);

// The text up to the body's Base64: status, headers, and the body string's opening quote. The
// Base64 and kRelayResponseEnd complete it.
std::string relay_response_head(std::uint16_t status, const HeaderMap& headers);
inline constexpr std::string_view kRelayResponseEnd = "\"}";

}  // namespace zorvel
