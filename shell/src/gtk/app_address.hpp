// How an address stands to the app origin. Parsed, not compared as text: the engine keeps the
// case of a host under the app scheme, a trailing dot and user info, so one page can be reached
// under many spellings, each of them an origin of its own. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

// An origin as a person reads it: scheme and host in lower case, the host without a trailing dot,
// no user info; -1 for a port that the address does not name.
struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;
    friend bool operator==(const Origin&, const Origin&) = default;
};

// The origin of an absolute hierarchical address, or nothing for any other text.
std::optional<Origin> origin_of(std::string_view uri);

// True when the address belongs to the app origin, however it spells it.
bool of_app_origin(std::string_view uri, std::string_view app_origin);

// True when the address is written exactly under the app origin: that text, then the end, "/",
// "?" or "#". The only form of the app's addresses that the shell serves.
bool exactly_app_origin(std::string_view uri, std::string_view app_origin);

}  // namespace shell::gtk
