// Shows a file in its folder. Main thread only.
#pragma once

#include <string>

namespace shell::gtk {

// Asks the file manager to show the file selected; without one, opens its folder. Returns at
// once; a slow file manager does not hold up the window.
void reveal_in_folder(const std::string& path);

}  // namespace shell::gtk
