#include "downloads_gtk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <glib/gstdio.h>

#include "download_names.hpp"
#include "download_notice_texts.hpp"
#include "embedded_download_names_js.hpp"
#include "reveal_gtk.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

namespace {

constexpr guint notice_seconds = 6;
constexpr char notice_key[] = "zorvel-download-notice";
// What the webview writes into, inside the download's own hidden folder.
constexpr char part_name[] = "download";

// Paths here are file-system bytes, not necessarily UTF-8: only GLib's filename functions and
// the system's calls touch them.
std::string download_folder() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (dir && *dir) {
        return dir;
    }
    GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

NoticeTexts notice_texts() {
    return NoticeTexts{notice_language(g_get_language_names())};
}

// An open file descriptor, closed with its holder.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

// ---- The download's own hidden folder ----

// A hidden folder of one download inside the download folder: the webview writes the file (and
// its own side files) there, and a file manager shows no half-written song under its real name.
// The folder stays locked while this process lives, so that a start of the program can tell a
// folder that its writer left behind from one still in use.
struct PartFolder {
    std::string path;
    Fd fd;  // open and locked
};

Result<PartFolder> make_part_folder(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return Error::from_errno("downloads: cannot create the folder " + folder, errno);
    }
    GCharPtr path(g_build_filename(folder.c_str(), part_file_pattern, nullptr));
    if (!g_mkdtemp_full(path.get(), 0700)) {
        return Error::from_errno("downloads: cannot create a folder in " + folder, errno);
    }
    Fd fd(open(path.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        g_rmdir(path.get());
        return Error::from_errno("downloads: cannot lock the folder " + std::string(path.get()),
                                 error);
    }
    return PartFolder{path.get(), std::move(fd)};
}

// Removes the files in a part folder, then the folder; anything else in it keeps it there.
void remove_part_folder(int dir_fd, const std::string& path) {
    if (DIR* dir = fdopendir(dup(dir_fd))) {
        rewinddir(dir);  // the copy shares the position of the descriptor it was made from
        while (const dirent* entry = readdir(dir)) {
            unlinkat(dirfd(dir), entry->d_name, 0);  // fails for "." and ".."
        }
        closedir(dir);
    }
    g_rmdir(path.c_str());
}

// Where the webview is to write. The webview takes the destination as UTF-8 text, so a folder
// whose path is not valid UTF-8 is reached through this process's open descriptor of it, whose
// path is.
std::string webview_destination(const PartFolder& part) {
    if (g_utf8_validate(part.path.c_str(), -1, nullptr)) {
        GCharPtr path(g_build_filename(part.path.c_str(), part_name, nullptr));
        GCharPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
        return uri ? uri.get() : "";
    }
    GCharPtr via(
        g_strdup_printf("/proc/%d/fd/%d/%s", static_cast<int>(getpid()), part.fd.get(), part_name));
    GCharPtr uri(g_filename_to_uri(via.get(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

// The part folders and part files that earlier runs left in the download folder when they were
// cut off. Only the program's own names go, and only where their writer is gone: a folder that
// another running program holds locked stays, and so does anything changed since this program
// started (a folder made a moment ago, not yet locked).
void remove_leftovers(const std::string& folder, gint64 started_us) {
    Fd dir_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) {
        return;
    }
    DIR* dir = fdopendir(dup(dir_fd.get()));
    if (!dir) {
        return;
    }
    rewinddir(dir);
    const gint64 started_s = started_us / G_USEC_PER_SEC;
    while (const dirent* entry = readdir(dir)) {
        if (!is_part_file_name(entry->d_name)) {
            continue;
        }
        struct stat info;
        if (fstatat(dir_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_mtime >= started_s) {
            continue;
        }
        std::string path = folder + G_DIR_SEPARATOR_S + entry->d_name;
        if (S_ISREG(info.st_mode)) {
            // A part file of an earlier version of the program, which wrote into the folder
            // itself.
            unlinkat(dir_fd.get(), entry->d_name, 0);
        } else if (S_ISDIR(info.st_mode) &&
                   std::string_view(entry->d_name).size() == sizeof part_file_pattern - 1) {
            Fd part(openat(dir_fd.get(), entry->d_name,
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (part && flock(part.get(), LOCK_EX | LOCK_NB) == 0) {
                remove_part_folder(part.get(), path);
            }
        }
    }
    closedir(dir);
}

// Gives the finished file the first free numbered name; an existing file is never replaced,
// even by a download that finishes at the same moment.
Result<std::string> publish(const std::string& file, const std::string& folder,
                            const std::string& name) {
    for (int n = 1; n <= 9999; ++n) {
        GCharPtr target(
            g_build_filename(folder.c_str(), numbered_file_name(name, n).c_str(), nullptr));
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.get(), RENAME_NOREPLACE) == 0) {
            return std::string(target.get());
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return Error::from_errno("downloads: cannot name the file " + std::string(target.get()),
                                     errno);
        }
        // A file system without the no-replace rename: a hard link fails just as surely on an
        // existing name.
        if (link(file.c_str(), target.get()) == 0) {
            unlink(file.c_str());
            return std::string(target.get());
        }
        if (errno != EEXIST) {
            return Error::from_errno("downloads: cannot name the file " + std::string(target.get()),
                                     errno);
        }
    }
    return Error::from_text("downloads: no free name for " + name + " in " + folder);
}

// ---- The notice ----

struct Notice {
    GtkRevealer* revealer = nullptr;
    GtkLabel* label = nullptr;
    GtkWidget* show_button = nullptr;
    std::string path;  // the file that "Show in folder" reveals
    guint timer = 0;

    ~Notice() {
        if (timer) {
            g_source_remove(timer);
        }
    }
};

void hide_notice(Notice& notice) {
    if (notice.timer) {
        g_source_remove(notice.timer);
        notice.timer = 0;
    }
    gtk_revealer_set_reveal_child(notice.revealer, FALSE);
}

// The window's notice, made on first use: the theme's in-app notification, over the top of the
// webview.
Notice& notice_of(GtkOverlay* overlay, const NoticeTexts& texts) {
    if (auto* existing = static_cast<Notice*>(g_object_get_data(G_OBJECT(overlay), notice_key))) {
        return *existing;
    }
    auto owned = std::make_unique<Notice>();
    Notice* notice = owned.get();
    notice->revealer = GTK_REVEALER(gtk_revealer_new());
    gtk_widget_set_halign(GTK_WIDGET(notice->revealer), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(GTK_WIDGET(notice->revealer), GTK_ALIGN_START);

    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_add(GTK_CONTAINER(frame), box);
    notice->label = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_ellipsize(notice->label, PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(notice->label, 48);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(notice->label), TRUE, TRUE, 0);

    notice->show_button = gtk_button_new_with_label(texts.show_in_folder().c_str());
    g_signal_connect(notice->show_button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto* notice = static_cast<Notice*>(data);
                         reveal_in_folder(notice->path);
                         hide_notice(*notice);
                     }),
                     notice);
    gtk_box_pack_start(GTK_BOX(box), notice->show_button, FALSE, FALSE, 0);

    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, texts.close().c_str());
    g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         hide_notice(*static_cast<Notice*>(data));
                     }),
                     notice);
    gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);

    gtk_container_add(GTK_CONTAINER(notice->revealer), frame);
    gtk_overlay_add_overlay(overlay, GTK_WIDGET(notice->revealer));
    // The overlay owns the notice; its timer goes with it.
    g_object_set_data_full(G_OBJECT(overlay), notice_key, owned.release(), [](gpointer data) {
        std::unique_ptr<Notice>(static_cast<Notice*>(data));
    });
    // Once the widgets are gone nothing may touch them, even before the data above is freed.
    g_signal_connect(overlay, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* notice = static_cast<Notice*>(data);
                         if (notice->timer) {
                             g_source_remove(notice->timer);
                             notice->timer = 0;
                         }
                     }),
                     notice);
    // Once folded away the notice is hidden as a whole: the webview below repaints only then.
    g_signal_connect(notice->revealer, "notify::child-revealed",
                     G_CALLBACK(+[](GtkRevealer* revealer, GParamSpec*, gpointer) {
                         if (!gtk_revealer_get_child_revealed(revealer) &&
                             !gtk_revealer_get_reveal_child(revealer)) {
                             gtk_widget_hide(GTK_WIDGET(revealer));
                         }
                     }),
                     nullptr);
    gtk_widget_show_all(frame);
    return *notice;
}

// Shows the notice in the window of this webview, if it still has one.
void show_notice(App::Impl& impl, WebKitWebView* webview, const NoticeTexts& texts,
                 const std::string& text, const std::string* path) {
    GtkOverlay* overlay = nullptr;
    for (const auto& host : impl.windows) {
        if (webview && host->webview == webview) {
            overlay = host->overlay;
        }
    }
    if (!overlay) {
        return;
    }
    Notice& notice = notice_of(overlay, texts);
    gtk_label_set_text(notice.label, text.c_str());
    notice.path = path ? *path : std::string();
    gtk_widget_set_visible(notice.show_button, path != nullptr);
    if (notice.timer) {
        g_source_remove(notice.timer);
    }
    notice.timer = g_timeout_add_seconds(
        notice_seconds,
        +[](gpointer data) -> gboolean {
            auto* notice = static_cast<Notice*>(data);
            notice->timer = 0;
            hide_notice(*notice);
            return G_SOURCE_REMOVE;
        },
        &notice);
    gtk_widget_show(GTK_WIDGET(notice.revealer));
    gtk_revealer_set_reveal_child(notice.revealer, TRUE);
}

// ---- One download ----

struct Transfer {
    App::Impl* impl = nullptr;
    std::string folder;
    std::string name;  // the plain name asked for
    std::optional<PartFolder> part;
    std::string reason;  // why it failed, in the notice's words; empty while it has not

    ~Transfer() {
        if (part) {
            remove_part_folder(part->fd.get(), part->path);
        }
    }
};

// The notice's words for an error with a system error behind it, else for this kind.
std::string reason_of(const NoticeTexts& texts, const Error& error, FailureKind otherwise) {
    if (auto code = error.os_code()) {
        return g_strerror(*code);
    }
    return texts.reason(otherwise);
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    transfer->name = plain_file_name(suggested ? suggested : "");
    transfer->folder = download_folder();
    auto part = make_part_folder(transfer->folder);
    if (part.is_error()) {
        std::fprintf(stderr, "%s\n", part.error().debug().c_str());
        transfer->reason = reason_of(notice_texts(), part.error(), FailureKind::writing);
        webkit_download_cancel(download);
        return TRUE;
    }
    transfer->part = part.release_value();
    // The folder is ours and empty: WebKit may write anything into it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, webview_destination(*transfer->part).c_str());
    return TRUE;
}

void failed(WebKitDownload*, GError* error, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    std::fprintf(stderr, "downloads: %s\n", error ? error->message : "failed");
    if (!transfer->reason.empty()) {
        return;  // told already, by the step that stopped it
    }
    FailureKind kind = FailureKind::network;
    if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
        if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) {
            kind = FailureKind::writing;
        } else if (error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) {
            kind = FailureKind::cancelled;
        }
    }
    transfer->reason = notice_texts().reason(kind);
}

void finished(WebKitDownload* download, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    WebKitWebView* webview = webkit_download_get_web_view(download);
    const NoticeTexts texts = notice_texts();
    std::string shown = transfer->name.empty() ? plain_file_name("") : transfer->name;
    if (transfer->reason.empty() && transfer->part) {
        GCharPtr file(g_build_filename(transfer->part->path.c_str(), part_name, nullptr));
        auto path = publish(file.get(), transfer->folder, transfer->name);
        if (path.has_value()) {
            GCharPtr base(g_path_get_basename(path.value().c_str()));
            show_notice(*transfer->impl, webview, texts, texts.downloaded(base.get()),
                        &path.value());
            return;
        }
        std::fprintf(stderr, "%s\n", path.error().debug().c_str());
        transfer->reason = reason_of(texts, path.error(), FailureKind::no_free_name);
    }
    if (transfer->reason.empty()) {
        transfer->reason = texts.reason(FailureKind::writing);
    }
    show_notice(*transfer->impl, webview, texts, texts.failed(shown, transfer->reason), nullptr);
}

// Whichever way it ended, the download's hidden folder goes at once: the download object that
// owns it may live on for a while.
void ended(WebKitDownload*, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    if (transfer->part) {
        remove_part_folder(transfer->part->fd.get(), transfer->part->path);
        transfer->part.reset();
    }
}

}  // namespace

std::string download_names_script() {
    return std::string(embedded_download_names_js_text());
}

void attach_downloads(App::Impl& impl, WebKitWebContext* context) {
    remove_leftovers(download_folder(), g_get_real_time());
    g_signal_connect(
        context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
            auto owned = std::make_unique<Transfer>();
            owned->impl = static_cast<App::Impl*>(data);
            Transfer* transfer = owned.get();
            // The download owns its transfer state; its part folder goes with it.
            g_object_set_data_full(
                G_OBJECT(download), "zorvel-transfer", owned.release(),
                [](gpointer p) { std::unique_ptr<Transfer>(static_cast<Transfer*>(p)); });
            g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination),
                             transfer);
            g_signal_connect(download, "failed", G_CALLBACK(failed), transfer);
            g_signal_connect(download, "finished", G_CALLBACK(finished), transfer);
            g_signal_connect_after(download, "finished", G_CALLBACK(ended), transfer);
        }),
        &impl);
}

}  // namespace shell::gtk
