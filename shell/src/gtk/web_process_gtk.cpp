/*
 * Keeps a window's page up after the process that renders it ends. Each webview gets one Revival
 * record, which holds the window label, the start address and the time of the last reload. The
 * signal connection owns that record. On each end, the view reloads its current address, or loads
 * the start address when it has none. A second end within 30 s of that reload goes to fail_fast
 * instead.
 */
#include "web_process_gtk.hpp"

#include <memory>
#include <optional>

#include "shell/fail_fast.hpp"

namespace shell::gtk {

namespace {

constexpr gint64 settle_microseconds = 30 * G_USEC_PER_SEC;

struct Revival {
    std::string label;
    std::string start;
    std::optional<gint64> reloaded_at;  // monotonic time of the last reload
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "it crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "it went over its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "the program ended it";
    }
    // Reached for any reason value outside the three cases above.
    return "for an unknown reason";
}

void on_web_process_end(WebKitWebView* webview, WebKitWebProcessTerminationReason reason,
                        gpointer data) {
    auto& revival = *static_cast<Revival*>(data);
    const gint64 now = g_get_monotonic_time();
    // With a reload at time T, an end at T + 12 s is under the 30 s limit and fails fast with
    // "12.0". An end at T + 45 s reloads again and moves reloaded_at to that end.
    if (revival.reloaded_at && now - *revival.reloaded_at < settle_microseconds) {
        // g_ascii_formatd writes a decimal point whatever the locale.
        char seconds[G_ASCII_DTOSTR_BUF_SIZE];
        g_ascii_formatd(seconds, sizeof seconds, "%.1f",
                        static_cast<double>(now - *revival.reloaded_at) / G_USEC_PER_SEC);
        fail_fast("the web process of window `" + revival.label + "` ended again " + seconds +
                  " s after its page was reloaded (" + reason_text(reason) +
                  "); the page cannot be kept up");
    }
    // This is set before loading, so the next 30 s window counts from this reload.
    revival.reloaded_at = now;
    const char* uri = webkit_web_view_get_uri(webview);
    if (uri && *uri) {
        webkit_web_view_reload(webview);
    } else {
        webkit_web_view_load_uri(webview, revival.start.c_str());
    }
}

}  // namespace

void reload_after_web_process_end(WebKitWebView* webview, std::string label, std::string start) {
    // The destroy notify frees the Revival when the handler is disconnected, so the record lives
    // exactly as long as the connection.
    g_signal_connect_data(
        webview, "web-process-terminated", G_CALLBACK(on_web_process_end),
        std::make_unique<Revival>(Revival{std::move(label), std::move(start), std::nullopt})
            .release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Revival>(static_cast<Revival*>(data)); },
        GConnectFlags{});
}

}  // namespace shell::gtk
