#pragma once

#include <string>
#include <string_view>

namespace zorvel {

// The lookup key of a path: split at "/" and "\", empty and "." segments dropped, ".." kept as
// it is (nothing is resolved), joined with "/" behind a leading "/". A path without segments
// gives "/"; no other key ends with "/".
std::string asset_key(std::string_view path);

}  // namespace zorvel
