/*
 * Serves the "path" plug-in commands by decoding each invocation's arguments and handing them to
 * the paths functions. system_folders builds a fresh Folders snapshot from GLib and the
 * environment each time a directory command runs. to_json turns each Result<std::string> into the
 * Result<nlohmann::json> that answer resolves or rejects with. Unknown commands return false,
 * which leaves them to other plug-ins.
 */
#include <cstdlib>

#include "arg_decoders.hpp"
#include "path_ops.hpp"
#include "plugins_gtk.hpp"

namespace shell::gtk {

namespace {

paths::Folders system_folders(const App& app) {
    paths::Folders f;
    f.home = g_get_home_dir();
    f.data = g_get_user_data_dir();
    f.config = g_get_user_config_dir();
    f.cache = g_get_user_cache_dir();
    f.state = g_get_user_state_dir();
    // GLib falls back to the cache folder; a runtime folder must really be the session's.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        f.runtime = runtime;
    }
    f.temp = g_get_tmp_dir();
    // These names must match the list that paths::base_directory accepts, since they become the
    // keys of Folders::user.
    static constexpr std::pair<const char*, GUserDirectory> kUser[] = {
        {"desktop", G_USER_DIRECTORY_DESKTOP},    {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD},  {"music", G_USER_DIRECTORY_MUSIC},
        {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    for (const auto& [name, which] : kUser) {
        // A folder that GLib reports as unset is left out of the map, and base_directory turns
        // that into a "not set" error.
        if (const char* dir = g_get_user_special_dir(which)) {
            f.user.emplace(name, dir);
        }
    }
    // The app_* folders use this as the subfolder name below data, config, cache and state.
    f.identifier = app.context().config.identifier;
    return f;
}

// Base folders by `directory` name, and path arithmetic on `path`/`paths`; nothing here reads or
// writes a file.
class PathPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "path"; }

    bool invoke(App& app, Invocation& invocation) override {
        std::string_view command = command_of(invocation);
        Args args(invocation);
        // Every branch that reaches answer overwrites this value; the unknown-command branch
        // returns before it is read.
        Result<nlohmann::json> result = Error::from_text("");
        if (command == "base_directory") {
            // Each lambda lets SHELL_TRY return an argument-decoding error early, so a missing or
            // mistyped argument becomes the invocation's rejection.
            result = to_json([&]() -> Result<std::string> {
                auto directory = SHELL_TRY(args.required<std::string>("directory"));
                return paths::base_directory(directory, system_folders(app));
            }());
        } else if (command == "resolve_directory") {
            result = to_json([&]() -> Result<std::string> {
                auto directory = SHELL_TRY(args.required<std::string>("directory"));
                auto path = SHELL_TRY(args.required<std::string>("path"));
                return paths::resolve_directory(directory, path, system_folders(app));
            }());
        } else if (command == "join") {
            result = to_json([&]() -> Result<std::string> {
                return paths::join(SHELL_TRY(args.required<std::vector<std::string>>("paths")));
            }());
        } else if (command == "normalize") {
            result = to_json([&]() -> Result<std::string> {
                return paths::normalize(SHELL_TRY(args.required<std::string>("path")));
            }());
        } else if (command == "directory_name") {
            result = to_json([&]() -> Result<std::string> {
                return paths::directory_name(SHELL_TRY(args.required<std::string>("path")));
            }());
        } else if (command == "base_name") {
            result = to_json([&]() -> Result<std::string> {
                auto path = SHELL_TRY(args.required<std::string>("path"));
                // An absent "ext" passes as std::nullopt, so base_name strips nothing.
                auto ext = SHELL_TRY(args.optional<std::string>("ext"));
                return paths::base_name(path, ext);
            }());
        } else if (command == "extension") {
            result = to_json([&]() -> Result<std::string> {
                return paths::extension(SHELL_TRY(args.required<std::string>("path")));
            }());
        } else if (command == "is_absolute") {
            // is_absolute gives a bool rather than a Result<std::string>, so it bypasses to_json
            // and builds the JSON result directly.
            auto path = args.required<std::string>("path");
            result = path.is_error() ? Result<nlohmann::json>(path.release_error())
                                     : Result<nlohmann::json>(paths::is_absolute(path.value()));
        } else {
            return false;
        }
        answer(invocation, result);
        return true;
    }

  private:
    // Moves the value or the error out of `text`, which is taken by value, so the release touches
    // only this copy.
    static Result<nlohmann::json> to_json(Result<std::string> text) {
        if (text.is_error()) {
            return text.release_error();
        }
        return nlohmann::json(text.release_value());
    }
};

}  // namespace

std::unique_ptr<Plugin> path_plugin() {
    return std::make_unique<PathPlugin>();
}

}  // namespace shell::gtk
