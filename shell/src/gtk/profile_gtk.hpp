// The webview's profile: a data and a cache folder named after the application's identifier,
// kept private to the user, since the pages' stored keys live there. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::gtk {

// Paths are file-system bytes, as GLib hands them out: not necessarily UTF-8.
struct ProfileFolders {
    std::string data;   // $XDG_DATA_HOME/<identifier>
    std::string cache;  // $XDG_CACHE_HOME/<identifier>
};

ProfileFolders profile_folders(std::string_view identifier);

// Creates both folders (and missing parents) readable by the user alone, or makes existing ones
// so, and checks that they can be written: a profile that cannot be written would lose every
// key silently.
Result<void> make_profile_private(const ProfileFolders& folders);

// The path under which the webview reaches `folder`. WebKit keeps paths as Unicode text and
// drops one that is not UTF-8; such a folder is handed over through a symbolic link with a UTF-8
// path, in a folder of the user's own, named `name` there.
Result<std::string> webview_path(const std::string& folder, std::string_view identifier,
                                 std::string_view name);

// The same with the places for the link given: the user's runtime folder (or none), private
// already, else a folder of the user's own in the temporary folder `tmp`.
Result<std::string> webview_path_in(const std::string& folder, std::string_view identifier,
                                    std::string_view name, const char* runtime, const char* tmp);

}  // namespace shell::gtk
