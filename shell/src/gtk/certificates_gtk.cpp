/*
 * Reads a PEM certificate and tells the app's WebKit web context to accept it for one host, or
 * returns an error naming the host.
 */
#include "shell/certificates.hpp"

#include <string>

#include "app_impl.hpp"
#include "gobject_ptr.hpp"

namespace shell {

Result<void> allow_certificate(App& app, std::string_view host, std::string_view certificate_pem) {
    GError* raw_error = nullptr;
    // The copy gives GLib a NUL-terminated text, which a string_view does not promise.
    std::string pem(certificate_pem);
    auto certificate = gtk::GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &raw_error));
    // Held from here on, the GError is freed on every return path.
    gtk::GErrorPtr error(raw_error);
    if (!certificate) {
        return Error::from_text("certificate for " + std::string(host) +
                                " cannot be read: " + (error ? error->message : "no certificate"));
    }
    WebKitWebContext* context = SHELL_TRY(gtk::web_context(app.impl()));
    // The host is copied for the same NUL termination.
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(),
                                                      std::string(host).c_str());
    return {};
}

}  // namespace shell
