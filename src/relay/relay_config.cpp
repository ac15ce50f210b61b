/*
 * Keeps the relay configuration for the whole process behind one mutex. configure_relay replaces
 * it, and relay_config hands out the current one, building the program's default on first use.
 * Holders keep their shared_ptr, so a replacement never changes a configuration already handed
 * out.
 */
#include "relay_config.hpp"

#include <mutex>

#include "embedded_ca_bundle.hpp"

namespace zorvel {

namespace {

std::mutex mutex;
std::shared_ptr<const RelayConfig> given;

}  // namespace

RelayConfig program_relay_config() {
    RelayConfig config;
    config.portal_origin = ZORVEL_PORTAL_ORIGIN;
    config.roots_pem = std::string(embedded_ca_bundle_text());
    return config;
}

void configure_relay(RelayConfig config) {
    auto shared = std::make_shared<const RelayConfig>(std::move(config));
    std::lock_guard lock(mutex);
    given = std::move(shared);
}

std::shared_ptr<const RelayConfig> relay_config() {
    std::lock_guard lock(mutex);
    if (!given) {
        given = std::make_shared<const RelayConfig>(program_relay_config());
    }
    return given;
}

}  // namespace zorvel
