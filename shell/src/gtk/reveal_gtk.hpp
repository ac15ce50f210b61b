// Shows a file in its folder. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace shell::gtk {

// Asks the file manager to show the file selected; without one, opens its folder. Either comes up
// in front of the window: `event_time` is the time of the input event that asked for it, 0 when
// there is none at hand (see launch_context_gtk.hpp). Returns at once; a slow file manager does
// not hold up the window.
void reveal_in_folder(const std::string& path, std::uint32_t event_time = 0);

}  // namespace shell::gtk
