// Downloads that pages start: saved in the user's download folder, never over an existing file,
// and told to the user with a small notice in the window. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "app_impl.hpp"

namespace shell::gtk {

// Handles every download of this web context from now on.
void attach_downloads(App::Impl& impl, WebKitWebContext* context);

// The page's suggested name reduced to one plain file name: the last path component, without
// control characters, leading dots or surrounding blanks, at most 200 bytes; "download" if
// nothing is left.
std::string plain_file_name(std::string_view suggested);

// The n-th choice for a name: n = 1 is the name itself, then "name (2).mp3", "name (3).mp3" …
std::string numbered_file_name(const std::string& name, int n);

}  // namespace shell::gtk
