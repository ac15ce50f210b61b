// One HTTPS exchange with the companion portal, on libcurl: the page's request, the portal's
// redirects followed by our own rules, the final answer's status, headers and (decoded, capped)
// body. Blocking; call it from a blocking job. Calls share nothing and may run side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "answer_budget.hpp"
#include "shell/result.hpp"

namespace zorvel {

// The most body bytes an answer gives, counted after decoding; the rest is not read.
inline constexpr std::size_t kBodyCap = 67'108'864;

using PageHeaders = std::map<std::string, std::string>;
// Lower-case name → the first value of that name, trimmed.
using HeaderMap = std::map<std::string, std::string>;

struct Exchange {
    std::uint16_t status = 0;
    HeaderMap headers;
    // The body bytes as read; the RelayResponse encodes them straight into its text.
    std::vector<std::uint8_t> body;
};

// Fails with the HTTP client's text (address, connection, TLS, redirects, a refused page header,
// a stalled or broken read). Any status, 4xx and 5xx included, is a result.
shell::Result<Exchange> fetch_exchange(std::string method, std::string url,
                                       std::optional<std::string> body,
                                       std::optional<PageHeaders> headers);

// The same exchange written straight into its RelayResponse text (see relay_response.hpp), the
// body in Base64 as it is read, so that the body is never held as bytes. The text's storage is
// taken from `room` first, waiting for it when the budget has none; `room` still holds it for
// the returned text.
shell::Result<std::string> fetch_relay_response(std::string method, std::string url,
                                                std::optional<std::string> body,
                                                std::optional<PageHeaders> headers,
                                                AnswerBudget::Room& room);

}  // namespace zorvel
