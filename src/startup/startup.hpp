#pragma once

#include <memory>
#include <optional>

#include "main_window.hpp"
#include "relay_config.hpp"
#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace zorvel {

// What start-up is given. The program gives program_settings(); a test program that links the
// same libraries gives its own (a loopback portal and the roots that certify it).
struct StartupSettings {
    RelayConfig relay;
    // A certificate the window's webview accepts for one host though no system root signed it.
    std::optional<AcceptedCertificate> accepted_certificate;
};

// The build's: program_relay_config(), and no accepted certificate.
StartupSettings program_settings();

// The program's entry. Never returns: the process ends with the event loop's exit code, or
// through a fatal error.
[[noreturn]] void start_application(StartupSettings settings);

// Body of the context-creation thread: builds the package around the asset table.
shell::Context create_application_context(std::unique_ptr<shell::Assets> assets);

}  // namespace zorvel
