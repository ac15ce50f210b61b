#include "downloads_gtk.hpp"
#include "reveal_gtk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "shell/result.hpp"

namespace shell::gtk {

namespace {

constexpr std::size_t max_name_bytes = 200;  // leaves room for " (n)" below NAME_MAX
constexpr std::size_t max_extension_bytes = 16;
constexpr guint notice_seconds = 6;
constexpr char notice_key[] = "zorvel-download-notice";

std::string download_folder() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (dir && *dir) {
        return dir;
    }
    GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
    return fallback.get();
}

// Cuts a UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cut_utf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    const char* start = text.c_str();
    const char* end = g_utf8_find_prev_char(start, start + bytes + 1);
    return std::string(start, end ? end : start);
}

// ---- Writing the file ----

// An empty file of our own in the download folder, for WebKit to write into. Hidden, so that a
// file manager does not show a half-written song under its real name.
Result<std::string> make_part_file(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return Error::from_errno("downloads: cannot create the folder " + folder, errno);
    }
    GCharPtr path(g_build_filename(folder.c_str(), ".zorvel-download-XXXXXX", nullptr));
    int fd = g_mkstemp_full(path.get(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Error::from_errno("downloads: cannot create a file in " + folder, errno);
    }
    close(fd);
    return std::string(path.get());
}

// Gives the finished part file the first free numbered name; an existing file is never
// replaced, even by a download that finishes at the same moment.
Result<std::string> publish(const std::string& part, const std::string& folder,
                            const std::string& name) {
    for (int n = 1; n <= 9999; ++n) {
        GCharPtr target(
            g_build_filename(folder.c_str(), numbered_file_name(name, n).c_str(), nullptr));
        if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.get(), RENAME_NOREPLACE) == 0) {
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
        if (link(part.c_str(), target.get()) == 0) {
            unlink(part.c_str());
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
Notice& notice_of(GtkOverlay* overlay) {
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

    notice->show_button = gtk_button_new_with_label("Show in folder");
    g_signal_connect(notice->show_button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto* notice = static_cast<Notice*>(data);
                         reveal_in_folder(notice->path);
                         hide_notice(*notice);
                     }),
                     notice);
    gtk_box_pack_start(GTK_BOX(box), notice->show_button, FALSE, FALSE, 0);

    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, "Close");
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
void show_notice(App::Impl& impl, WebKitWebView* webview, const std::string& text,
                 const std::string* path) {
    GtkOverlay* overlay = nullptr;
    for (const auto& host : impl.windows) {
        if (webview && host->webview == webview) {
            overlay = host->overlay;
        }
    }
    if (!overlay) {
        return;
    }
    Notice& notice = notice_of(overlay);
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
    std::string part;  // where WebKit writes; empty until decided
    bool failed = false;
};

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    transfer->name = plain_file_name(suggested ? suggested : "");
    transfer->folder = download_folder();
    auto part = make_part_file(transfer->folder);
    if (part.is_error()) {
        std::fprintf(stderr, "%s\n", part.error().debug().c_str());
        webkit_download_cancel(download);
        return TRUE;
    }
    transfer->part = part.release_value();
    GCharPtr uri(g_filename_to_uri(transfer->part.c_str(), nullptr, nullptr));
    // The part file is ours and empty: WebKit may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void failed(WebKitDownload*, GError* error, gpointer data) {
    static_cast<Transfer*>(data)->failed = true;
    std::fprintf(stderr, "downloads: %s\n", error ? error->message : "failed");
}

void finished(WebKitDownload* download, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    WebKitWebView* webview = webkit_download_get_web_view(download);
    std::string shown = transfer->name.empty() ? plain_file_name("") : transfer->name;
    if (!transfer->failed && !transfer->part.empty()) {
        auto path = publish(transfer->part, transfer->folder, transfer->name);
        if (path.has_value()) {
            GCharPtr base(g_path_get_basename(path.value().c_str()));
            show_notice(*transfer->impl, webview, std::string("Downloaded ") + base.get(),
                        &path.value());
            return;
        }
        std::fprintf(stderr, "%s\n", path.error().debug().c_str());
    }
    if (!transfer->part.empty()) {
        unlink(transfer->part.c_str());
    }
    show_notice(*transfer->impl, webview, "Download failed: " + shown, nullptr);
}

}  // namespace

std::string plain_file_name(std::string_view suggested) {
    GCharPtr valid(g_utf8_make_valid(suggested.data(), static_cast<gssize>(suggested.size())));
    std::string text = valid.get();
    std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) {
        text.erase(0, slash + 1);
    }
    std::string name;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (!g_unichar_iscntrl(c)) {
            name.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        }
    }
    GCharPtr trimmed(g_strstrip(g_strdup(name.c_str())));
    name = trimmed.get();
    name.erase(0, name.find_first_not_of('.'));
    if (name.size() > max_name_bytes) {
        std::size_t dot = name.rfind('.');
        std::string extension;
        if (dot != std::string::npos && name.size() - dot <= max_extension_bytes) {
            extension = name.substr(dot);
        }
        name = cut_utf8(name.substr(0, name.size() - extension.size()),
                        max_name_bytes - extension.size()) +
               extension;
    }
    return name.empty() ? "download" : name;
}

std::string numbered_file_name(const std::string& name, int n) {
    if (n <= 1) {
        return name;
    }
    std::string number = " (" + std::to_string(n) + ")";
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return name + number;
    }
    return name.substr(0, dot) + number + name.substr(dot);
}

void attach_downloads(App::Impl& impl, WebKitWebContext* context) {
    g_signal_connect(
        context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
            auto owned = std::make_unique<Transfer>();
            owned->impl = static_cast<App::Impl*>(data);
            Transfer* transfer = owned.get();
            // The download owns its transfer state.
            g_object_set_data_full(
                G_OBJECT(download), "zorvel-transfer", owned.release(),
                [](gpointer p) { std::unique_ptr<Transfer>(static_cast<Transfer*>(p)); });
            g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination),
                             transfer);
            g_signal_connect(download, "failed", G_CALLBACK(failed), transfer);
            g_signal_connect(download, "finished", G_CALLBACK(finished), transfer);
        }),
        &impl);
}

}  // namespace shell::gtk
