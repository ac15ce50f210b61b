/* A bare WebKitGTK window: one maximized window with one webview on WebKit's default settings,
 * showing the pages of a web folder served from disk under the app's scheme. It is the anchor of
 * bench/startup: what the webview costs on its own, without the program's shell around it.
 *
 * Usage: bare-window [--echo] <web folder> [origin]   (origin defaults to zorvel://app.localhost)
 *
 * Each request reads its file whole and answers from memory; a folder or a missing file gets its
 * index.html, then the folder's start page. The scheme is registered secure and CORS-enabled, as
 * the program's is, so the pages' own fetches work as they do there.
 *
 * With --echo the page world also gets WebKit's bare message reply, the anchor of bench/invoke:
 * window.webkit.messageHandlers.echo.postMessage(n) answers with a string of n bytes when n is
 * a number, and with a short JSON text otherwise, straight from the handler. */
#include <string.h>
#include <webkit2/webkit2.h>

static const char* root;

static const char* content_type(const char* path) {
    static const struct {
        const char* suffix;
        const char* type;
    } types[] = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
    };
    size_t length = strlen(path);
    for (size_t i = 0; i < G_N_ELEMENTS(types); i++) {
        size_t n = strlen(types[i].suffix);
        if (length >= n && strcmp(path + length - n, types[i].suffix) == 0) {
            return types[i].type;
        }
    }
    return "text/html";
}

static gboolean read_file(const char* path, gchar** contents, gsize* length) {
    gchar* file = g_build_filename(root, path, NULL);
    if (g_file_test(file, G_FILE_TEST_IS_DIR)) {
        gchar* index = g_build_filename(file, "index.html", NULL);
        g_free(file);
        file = index;
    }
    gboolean ok = g_file_get_contents(file, contents, length, NULL);
    g_free(file);
    return ok;
}

static void serve(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    const char* path = webkit_uri_scheme_request_get_path(request);
    gchar* contents = NULL;
    gsize length = 0;
    if (!read_file(path, &contents, &length)) {
        path = "/index.html";
        if (!read_file(path, &contents, &length)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
    g_object_unref(stream);
}

static gboolean echo(WebKitUserContentManager* manager, JSCValue* message,
                     WebKitScriptMessageReply* reply, gpointer data) {
    (void)manager;
    (void)data;
    JSCContext* context = jsc_value_get_context(message);
    JSCValue* answer = NULL;
    if (jsc_value_is_number(message)) {
        gsize size = (gsize)jsc_value_to_double(message);
        gchar* text = g_malloc(size);
        memset(text, 'A', size);
        GBytes* bytes = g_bytes_new_take(text, size);
        answer = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
    } else {
        answer = jsc_value_new_string(context, "\"bare window\"");
    }
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

int main(int argc, char** argv) {
    gboolean with_echo = argc > 1 && strcmp(argv[1], "--echo") == 0;
    if (with_echo) {
        argc--;
        argv++;
    }
    if (argc < 2) {
        g_printerr("usage: bare-window [--echo] <web folder> [origin]\n");
        return 2;
    }
    root = argv[1];
    const char* origin = argc > 2 ? argv[2] : "zorvel://app.localhost";
    gchar* scheme = g_uri_parse_scheme(origin);
    if (!scheme) {
        g_printerr("bare-window: not an origin: %s\n", origin);
        return 2;
    }
    gtk_init(NULL, NULL);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, scheme, serve, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_window_maximize(GTK_WINDOW(window));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget* webview = webkit_web_view_new_with_context(context);
    if (with_echo) {
        WebKitUserContentManager* content =
            webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(webview));
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo",
                                                                               NULL);
        g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo),
                         NULL);
    }
    gtk_container_add(GTK_CONTAINER(window), webview);

    gchar* start = g_strconcat(origin, "/index.html", NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview), start);
    g_free(start);
    g_free(scheme);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
