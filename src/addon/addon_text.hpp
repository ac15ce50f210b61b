#pragma once

#include <string>

namespace zorvel {

// The desktop add-on script, a fresh copy on every call.
std::string addon_text();

}  // namespace zorvel
