/*
 * Does lexical path arithmetic on strings and looks up named base folders in a Folders record.
 * split breaks a path into its non-empty parts, and normalize rebuilds it with "." dropped and
 * ".." folded. join, directory_name, base_name and extension all normalize first, so each of them
 * works on one canonical form. base_directory maps a name to a folder, and the app_* names put the
 * application identifier below an XDG folder. resolve_directory then joins a caller's path below
 * that folder.
 */
#include "path_ops.hpp"

namespace shell::paths {

namespace {

// Empty parts are dropped, so repeated and trailing slashes vanish: "/a//b/" gives {"a", "b"}. A
// leading slash leaves no trace either, so whether the path is absolute must be read separately
// with is_absolute.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // The test uses <= so that a final part with no slash after it is still taken; at then passes
    // the size and ends the loop.
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > at) {
            parts.push_back(path.substr(at, end - at));
        }
        at = end + 1;
    }
    return parts;
}

// Expects normalized input; "/" yields "" and a path without a slash yields itself.
std::string_view last_part(std::string_view normal) {
    auto slash = normal.rfind('/');
    return slash == std::string_view::npos ? normal : normal.substr(slash + 1);
}

}  // namespace

std::string normalize(std::string_view path) {
    const bool absolute = is_absolute(path);
    std::vector<std::string_view> kept;
    for (std::string_view part : split(path)) {
        if (part == ".") {
            continue;
        }
        // A ".." cancels a kept name but not another "..", so "../a/../.." keeps its leading ".."
        // and gives "../..".
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            // So "/../a" gives "/a"; a relative path keeps the ".." instead, since its base is
            // unknown.
            if (absolute) {
                continue;  // nothing is above the root
            }
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += kept[i];
    }
    // An empty result is a relative path that folded away entirely, such as "a/..", and is
    // reported as ".".
    return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        // A later absolute part discards everything before it: {"a", "/b", "c"} gives "/b/c".
        if (is_absolute(part) || joined.empty()) {
            joined = part;
        } else {
            joined += '/';
            joined += part;
        }
    }
    return normalize(joined);
}

Result<std::string> directory_name(std::string_view path) {
    std::string normal = normalize(path);
    if (normal == "/") {
        return Error::from_text("path `/` has no parent directory");
    }
    auto slash = normal.rfind('/');
    if (slash == std::string::npos) {
        return std::string(".");
    }
    // A slash at index 0 means the parent is the root: "/a" gives "/", while "a/b" gives "a".
    return slash == 0 ? std::string("/") : normal.substr(0, slash);
}

Result<std::string> base_name(std::string_view path, std::optional<std::string_view> suffix) {
    std::string normal = normalize(path);
    std::string_view name = last_part(normal);
    // After normalization, "/" leaves an empty last part, and "." or ".." remain only when nothing
    // could fold them.
    if (name == "/" || name.empty() || name == "." || name == "..") {
        return Error::from_text("path `" + std::string(path) + "` has no base name");
    }
    if (suffix && !suffix->empty()) {
        std::string wanted(*suffix);
        // "mp3" and ".mp3" are treated alike. The strict size test keeps a name equal to the
        // suffix, so ".mp3" stays ".mp3" while "song.mp3" gives "song".
        if (wanted.front() != '.') {
            wanted.insert(wanted.begin(), '.');
        }
        if (name.size() > wanted.size() && name.ends_with(wanted)) {
            name.remove_suffix(wanted.size());
        }
    }
    return std::string(name);
}

Result<std::string> extension(std::string_view path) {
    std::string normal = normalize(path);
    std::string_view name = last_part(normal);
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return Error::from_text("path `" + std::string(path) + "` has no extension");
    }
    return std::string(name.substr(dot + 1));
}

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

Result<std::string> base_directory(std::string_view name, const Folders& f) {
    // join skips an empty identifier, so with one the app_* folders are just the base folder,
    // normalized.
    auto below = [&](const std::string& base) { return join({base, f.identifier}); };
    // The plain folders are returned as stored, without normalization; only the app_* ones pass
    // through join.
    if (name == "home") {
        return f.home;
    }
    if (name == "data" || name == "local_data") {
        return f.data;
    }
    if (name == "config") {
        return f.config;
    }
    if (name == "cache") {
        return f.cache;
    }
    if (name == "state") {
        return f.state;
    }
    if (name == "temp") {
        return f.temp;
    }
    if (name == "runtime") {
        // Runtime is the one base folder that may be absent, so it is the only one that can fail
        // here.
        if (!f.runtime) {
            return Error::from_text("the runtime directory is not set (XDG_RUNTIME_DIR)");
        }
        return *f.runtime;
    }
    if (name == "app_data" || name == "app_local_data") {
        return below(f.data);
    }
    if (name == "app_config") {
        return below(f.config);
    }
    if (name == "app_cache") {
        return below(f.cache);
    }
    if (name == "app_log") {
        return join({f.state, f.identifier, "logs"});
    }
    // These names are the keys Folders::user is filled with. A listed name missing from the map
    // gives a "not set" error, while an unlisted name falls through to "unknown directory".
    static constexpr std::string_view kUserFolders[] = {"desktop", "document", "download", "music",
                                                        "picture", "public",   "template", "video"};
    for (std::string_view user : kUserFolders) {
        if (name == user) {
            auto found = f.user.find(std::string(name));
            if (found == f.user.end()) {
                return Error::from_text("the " + std::string(name) +
                                        " directory is not set (user-dirs.dirs)");
            }
            return found->second;
        }
    }
    return Error::from_text("unknown directory `" + std::string(name) + "`");
}

Result<std::string> resolve_directory(std::string_view name, std::string_view path,
                                      const Folders& folders) {
    auto base = base_directory(name, folders);
    if (base.is_error()) {
        // The lookup's error is passed on unchanged.
        return base;
    }
    // join restarts at an absolute part, so a `path` of "/x" yields "/x" whatever the base is.
    return join({base.value(), std::string(path)});
}

}  // namespace shell::paths
