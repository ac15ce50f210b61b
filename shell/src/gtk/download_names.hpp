// The names that downloads get in the download folder: the plain file name made from a page's
// suggestion, its numbered choices, and the hidden files that a download writes into first.
// Pure functions (GLib's UTF-8 helpers only), callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace shell::gtk {

// The page's suggested name reduced to one plain file name: the last path component, with each
// control character and line or paragraph separator (CR and LF among them) turned into "_",
// without leading dots or surrounding blanks, at most 200 bytes; "download" if nothing is left.
std::string plain_file_name(std::string_view suggested);

// The n-th choice for a name: n = 1 is the name itself, then "name (2).mp3", "name (3).mp3" …
std::string numbered_file_name(const std::string& name, int n);

// The pattern of the hidden file that a download is written into before it gets its name, for
// g_mkstemp: ".zorvel-download-" and six random letters or digits.
inline constexpr char part_file_pattern[] = ".zorvel-download-XXXXXX";

// Whether a file name (file-system bytes) is one of the program's hidden download files: the
// pattern's exact prefix and six letters or digits, or such a name with the ".wkdownload" that
// the webview writes into on the way.
bool is_part_file_name(std::string_view name);

}  // namespace shell::gtk
