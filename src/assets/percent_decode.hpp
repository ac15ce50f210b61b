#pragma once

#include <string>
#include <string_view>

namespace zorvel {

// Every "%" followed by two hexadecimal digits becomes that byte; any other "%" stays as it is.
// The result is bytes, not necessarily valid UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace zorvel
