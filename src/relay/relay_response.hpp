// RelayResponse: the answer of qd_fetch, written compact with the keys in the order status,
// headers, body, in one buffer of its final size. Pure; any thread.
#pragma once

#include <string>

#include "exchange.hpp"

namespace zorvel {

// Consumes the exchange: its body is encoded into the text and then let go.
std::string write_relay_response(Exchange exchange);

}  // namespace zorvel
