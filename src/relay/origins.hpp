// The two origins whose documents may use the relay, fixed when the program is built.
#pragma once

#include <string_view>

namespace zorvel {

// The origin under which the shell serves the program's own pages.
inline constexpr std::string_view kAppOrigin = "zorvel://app.localhost";

// The companion portal origin ("https://" and the host), the build's ZORVEL_PORTAL_ORIGIN.
std::string_view portal_origin();

}  // namespace zorvel
