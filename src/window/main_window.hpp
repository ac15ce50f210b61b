#pragma once

#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/result.hpp"

namespace zorvel {

// A server certificate that the window's webview accepts for one host although no root of the
// system signed it.
struct AcceptedCertificate {
    std::string host;
    std::string pem;
};

// What the window takes from start-up.
struct MainWindowSettings {
    // The add-on relays the pages' portal requests to this origin.
    std::string portal_origin;
    // Only a test program's loopback portal has one; the program never does.
    std::optional<AcceptedCertificate> accepted_certificate;
};

// The setup hook's work: builds the one window `main` with its webview. Errors come back
// unchanged.
shell::Result<void> setup_main_window(shell::App& app, const MainWindowSettings& settings);

}  // namespace zorvel
