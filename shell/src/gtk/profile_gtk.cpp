#include "profile_gtk.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "gobject_ptr.hpp"

namespace shell::gtk {

namespace {

std::string shown(const std::string& path) {
    GCharPtr name(g_filename_display_name(path.c_str()));
    return name.get();
}

Error folder_error(const std::string& path, std::string_view what, int code) {
    return Error::from_errno(
        "the profile folder " + shown(path) + " " + std::string(what) + ": " + g_strerror(code),
        code);
}

Result<void> make_private(const std::string& path) {
    // New folders, the missing parents too, are the user's alone from the start.
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
        return folder_error(path, "cannot be created", errno);
    }
    GStatBuf st{};
    if (g_stat(path.c_str(), &st) != 0) {
        return folder_error(path, "cannot be created", errno);
    }
    // An older folder may be open to everyone; a folder that is not the user's cannot be
    // changed, which the write check below decides about.
    if ((st.st_mode & 07777) != 0700) {
        g_chmod(path.c_str(), 0700);
    }
    if (g_access(path.c_str(), W_OK | X_OK) != 0) {
        return folder_error(path, "cannot be written", errno);
    }
    return {};
}

// A folder for the links that only the user can look into.
Result<std::string> link_folder(const std::string& profile, std::string_view identifier,
                                const char* runtime, const char* tmp) {
    std::string dir;
    if (runtime && g_path_is_absolute(runtime) && g_utf8_validate(runtime, -1, nullptr) &&
        g_file_test(runtime, G_FILE_TEST_IS_DIR)) {
        dir = std::string(runtime) + "/" + std::string(identifier);
    } else {
        bool usable = tmp && g_path_is_absolute(tmp) && g_utf8_validate(tmp, -1, nullptr);
        dir = std::string(usable ? tmp : "/tmp") + "/" + std::string(identifier) + "-" +
              std::to_string(getuid());
    }
    if (g_mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return folder_error(profile, "cannot be linked for the webview in " + dir, errno);
    }
    // Someone else's folder (or a link) in its place would see, or redirect, the profile.
    GStatBuf st{};
    if (g_lstat(dir.c_str(), &st) != 0) {
        return folder_error(profile, "cannot be linked for the webview in " + dir, errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        return folder_error(profile, "cannot be linked for the webview in " + dir, EPERM);
    }
    return dir;
}

}  // namespace

ProfileFolders profile_folders(std::string_view identifier) {
    std::string id(identifier);
    GCharPtr data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    return {data.get(), cache.get()};
}

Result<void> make_profile_private(const ProfileFolders& folders) {
    SHELL_TRY(make_private(folders.data));
    SHELL_TRY(make_private(folders.cache));
    return {};
}

Result<std::string> webview_path(const std::string& folder, std::string_view identifier,
                                 std::string_view name) {
    return webview_path_in(folder, identifier, name, g_getenv("XDG_RUNTIME_DIR"), g_get_tmp_dir());
}

Result<std::string> webview_path_in(const std::string& folder, std::string_view identifier,
                                    std::string_view name, const char* runtime, const char* tmp) {
    if (g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr)) {
        return folder;
    }
    std::string dir = SHELL_TRY(link_folder(folder, identifier, runtime, tmp));
    // One link per profile folder, so that two profiles never share one.
    GCharPtr digest(g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(folder.data()), folder.size()));
    std::string link = dir + "/" + std::string(name) + "-" + std::string(digest.get(), 16);
    // Made beside it and renamed over it, so that the link is never missing or stale.
    std::string staged = link + ".new" + std::to_string(getpid());
    g_unlink(staged.c_str());
    if (symlink(folder.c_str(), staged.c_str()) != 0 ||
        g_rename(staged.c_str(), link.c_str()) != 0) {
        int code = errno;
        g_unlink(staged.c_str());
        return folder_error(folder, "cannot be linked for the webview in " + dir, code);
    }
    return link;
}

}  // namespace shell::gtk
