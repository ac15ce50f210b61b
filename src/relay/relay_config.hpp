// What the relay is given at start-up: the portal it serves, the roots its TLS connections
// trust, where host names connect to, and how long a silent transfer may last. The program
// gives program_relay_config(); a test program gives its own. Any thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zorvel {

struct RelayConfig {
    // "https://" and the host: the portal prefix is this and one "/". Beside the program's own
    // pages, the portal's are the only documents that may relay.
    std::string portal_origin;
    // PEM roots: the only certificates that the exchanges trust.
    std::string roots_pem;
    // libcurl CONNECT_TO entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"; an empty host or
    // port matches every one. The program has none.
    std::vector<std::string> connect_to;
    // A transfer that has neither sent nor received anything for this long fails.
    std::chrono::milliseconds stall_limit = std::chrono::minutes(5);
};

// The build's: the portal ZORVEL_PORTAL_ORIGIN, the roots built into the program (from
// ZORVEL_RELAY_CA_BUNDLE), no connect-to entries, a stall limit of five minutes.
RelayConfig program_relay_config();

// Makes `config` the one that every later invocation of qd_fetch uses; those already running
// keep theirs. Start-up calls it once, before the shell is built.
void configure_relay(RelayConfig config);

// The configuration given last, or program_relay_config() while none was given.
std::shared_ptr<const RelayConfig> relay_config();

}  // namespace zorvel
