// Path arithmetic on text and the system's base folders. Pure functions; any thread. Nothing here
// touches the file system.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell::paths {

// The lexical normal form: no ".", no empty parts, ".." folded where a part precedes it, no
// trailing "/". "" and "a/.." give ".".
std::string normalize(std::string_view path);

// The parts joined with "/" and normalized; a part that is absolute starts the path afresh.
std::string join(const std::vector<std::string>& parts);

// The path without its last part ("/a/b" -> "/a", "b" -> "."); "/" has none.
Result<std::string> directory_name(std::string_view path);

// The last part, without `suffix` when it ends with it (".mp3" or "mp3") and is more than it.
Result<std::string> base_name(std::string_view path, std::optional<std::string_view> suffix);

// The last part's extension without its dot; a part without one has none.
Result<std::string> extension(std::string_view path);

bool is_absolute(std::string_view path);

// What the system says about its folders: the XDG base folders, already with their defaults
// applied, and the user folders ("download", "picture" ...) where the user has them.
struct Folders {
    std::string home;
    std::string data;
    std::string config;
    std::string cache;
    std::string state;
    std::optional<std::string> runtime;
    std::string temp;
    std::map<std::string, std::string> user;  // "desktop", "document", "download", "music" ...
    std::string identifier;                   // the application's, for the app_* folders
};

// The folder called `name` ("data", "app_data", "download" ...).
Result<std::string> base_directory(std::string_view name, const Folders& folders);

// `path` below the folder called `name`, normalized.
Result<std::string> resolve_directory(std::string_view name, std::string_view path,
                                      const Folders& folders);

}  // namespace shell::paths
