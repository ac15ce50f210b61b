// The relay's own rules for redirects: which answers are followed, and how the request that
// follows differs from the one before. Any thread.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "request_headers.hpp"

namespace zorvel {

// The answer that would be the fifth redirect fails the exchange: four are followed at most.
inline constexpr int kRedirectLimit = 5;

// Statuses of the redirect range: 300 to 398.
bool is_redirect(int status);

// Whether a redirect answer with `status` and a location is followed for a request of `method`:
// 301, 302 and 303 always, 307 and 308 for methods without a body only.
bool follows(int status, std::string_view method);

// Turns the request that got a followed redirect with `status` into the one that follows it:
// `method` becomes GET after 301 to 303 (but for GET and HEAD), and the headers that never
// follow a redirect (Content-Length, Cookie, Authorization) go. The body goes in any case.
void prepare_next_request(int status, std::string& method, HeaderLines& headers);

// Moves `url` to the address that `location` refers to from it (RFC 3986, section 5).
CURLUcode resolve_location(CURLU* url, std::string_view location);

}  // namespace zorvel
