// zorvel-tune-portal-test: the program's own libraries, started with a portal that the desktop
// tests can reach: a loopback origin, the test CA of tests/fixtures/portal as the relay's only
// root, and that portal's certificate accepted by the window's webview.
#include <string>
#include <utility>

#include "embedded_portal_ca.hpp"
#include "embedded_portal_certificate.hpp"
#include "startup.hpp"

int main() {
    zorvel::StartupSettings settings = zorvel::program_settings();
    settings.relay.portal_origin = ZORVEL_TEST_PORTAL_ORIGIN;
    settings.relay.roots_pem = std::string(embedded_portal_ca_text());
    settings.accepted_certificate = zorvel::AcceptedCertificate{
        ZORVEL_TEST_PORTAL_HOST, std::string(embedded_portal_certificate_text())};
    zorvel::start_application(std::move(settings));
}
