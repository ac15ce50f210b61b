#pragma once

#include <string>
#include <string_view>

namespace zorvel {

// The desktop add-on script, a fresh copy on every call, relaying to `portal_origin`.
std::string addon_text(std::string_view portal_origin);

}  // namespace zorvel
