#pragma once

#include <string>

#include "shell/assets.hpp"
#include "unique_fd.hpp"

namespace serve_assets {

// Answers the requests of one accepted connection until the peer closes it, asks to close it,
// or sends something this server cannot read. GET and HEAD go through the asset handler.
void serve_connection(UniqueFd socket, const shell::Assets& assets, const std::string& origin);

}  // namespace serve_assets
