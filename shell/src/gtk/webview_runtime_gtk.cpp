#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "app_impl.hpp"

namespace shell::gtk {

namespace {

constexpr const char* kRuntimePage = "https://webkitgtk.org/";

// The helper executables live in "webkit2gtk-4.1/" next to the library. Creating a webview
// without them aborts the process inside the library, so look before we leap.
std::string helper_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&webkit_web_view_new), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::string lib = info.dli_fname;
    auto slash = lib.rfind('/');
    return (slash == std::string::npos ? std::string(".") : lib.substr(0, slash)) +
           "/webkit2gtk-4.1";
}

}  // namespace

std::optional<std::string> check_webview_runtime() {
    std::string folder = helper_folder();
    if (folder.empty()) {
        return "no webview runtime found: the webview library could not be located";
    }
    for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
        std::string path = folder + "/" + helper;
        if (access(path.c_str(), X_OK) != 0) {
            return "no webview runtime found: " + path + " is missing";
        }
    }
    return std::nullopt;
}

void show_webview_runtime_dialog(const std::string& problem) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                               "No webview runtime was found on this system.");
    gtk_window_set_title(GTK_WINDOW(dialog), "Error");
    // GTK 3's message dialogs draw no icon of their own any more; this one shows what it is about.
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_widget_show(icon);
    g_object_set(dialog, "image", icon, nullptr);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    GCharPtr escaped(g_markup_escape_text(problem.c_str(), -1));
    GCharPtr secondary(
        g_strdup_printf("The program needs the WebKitGTK webview runtime (%s). Download it from "
                        "<a href=\"%s\">%s</a>.",
                        escaped.get(), kRuntimePage, kRuntimePage));
    gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(dialog), "%s", secondary.get());
    // GtkLabel opens activated links with the system's default handler.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace shell::gtk
