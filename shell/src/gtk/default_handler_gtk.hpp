// Addresses handed to the system's default handler (a mail program, a dialer, the browser), for
// the opener's command and for navigations that leave the webview. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/access.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

// Why the address may not be handed over, if it may not: a control character (U+0000 to U+001F,
// U+007F) anywhere, a blank at either end, or a place outside the opener's URL scope.
std::optional<std::string> external_address_problem(const AccessRules& access,
                                                    std::string_view url);

// The address with its control characters written as \uXXXX, fit to stand in a message.
std::string shown_address(std::string_view url);

// Opens the address with the system's default handler for its scheme, raised in front of the
// window. `event_time` is the time of the input event that asked for it, 0 when there is none at
// hand (see launch_context_gtk.hpp).
Result<void> open_with_default_handler(const std::string& url, std::uint32_t event_time = 0);

}  // namespace shell::gtk
