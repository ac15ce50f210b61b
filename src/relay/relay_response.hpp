// RelayResponse: the answer of qd_fetch, written compact with the keys in the order status,
// headers, body, in one buffer of its final size. Pure; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "exchange.hpp"

namespace zorvel {

// Consumes the exchange: its body is encoded into the text and then let go. `taking`, if given,
// is told the text's size before its storage is taken.
std::string write_relay_response(Exchange exchange,
                                 const std::function<void(std::size_t)>& taking = {});

}  // namespace zorvel
