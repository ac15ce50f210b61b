// One HTTPS exchange with the companion portal, on libcurl: the page's request, the portal's
// redirects followed by the relay's own rules, and the final answer's status, headers and
// (decoded, capped) body, written as its RelayResponse text while it is read. Blocking; call it
// from a blocking job. Calls share nothing and may run side by side.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "answer_budget.hpp"
#include "relay_config.hpp"
#include "shell/result.hpp"

namespace zorvel {

// The most body bytes an answer gives, counted after decoding; the rest is not read.
inline constexpr std::size_t kBodyCap = 67'108'864;

using PageHeaders = std::map<std::string, std::string>;
// Lower-case name → the first value of that name, trimmed.
using HeaderMap = std::map<std::string, std::string>;

// The RelayResponse text and the room it takes, to be given back once the text is gone.
struct RelayAnswer {
    std::string json;
    AnswerBudget::Room room;
};

// The status, the header map and the body in Base64 of the final answer, as the RelayResponse
// text, whose storage is taken from the process's answer budget (waiting for room when it has
// none). Fails with the HTTP client's text (address, connection, TLS, redirects, a refused page
// header, a stalled or broken read); any status, 4xx and 5xx included, is a result.
shell::Result<RelayAnswer> fetch_exchange(std::string method, std::string url,
                                          std::optional<std::string> body,
                                          std::optional<PageHeaders> headers,
                                          const RelayConfig& config);

}  // namespace zorvel
