// Hooks of the test build only (ZORVEL_RELAY_TESTING): the roots to trust, where host names
// connect to, and how long a silent transfer may last. Set them before exchanges start.
#pragma once

#ifdef ZORVEL_RELAY_TESTING

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::relay_testing {

// PEM roots to trust instead of the built-in ones; nothing restores the built-in ones.
void set_ca_pem(std::optional<std::string> pem);
// PEM roots to trust besides the built-in ones, while no set_ca_pem roots stand instead.
void add_roots(std::string pem);
// libcurl CONNECT_TO entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT".
void set_connect_to(std::vector<std::string> entries);
void set_stall_limit(std::chrono::milliseconds limit);

}  // namespace zorvel::relay_testing

#endif
