// The app origin: the shell serves the program's pages under it, the relay lets its documents
// relay, the add-on takes its links for the program's own. Local storage, and with it the stored
// API keys, belongs to it: never change it.
#pragma once

#include <string_view>

namespace zorvel {

inline constexpr std::string_view kAppOrigin = "zorvel://app.localhost";
inline constexpr std::string_view kAppScheme = kAppOrigin.substr(0, kAppOrigin.find("://"));
inline constexpr std::string_view kAppHost = kAppOrigin.substr(kAppOrigin.find("://") + 3);

}  // namespace zorvel
