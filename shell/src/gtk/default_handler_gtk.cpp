/*
 * Checks an address before it goes to the system's default handler, writes it out fit for a
 * message, and passes the launch itself on to launch_default_for_uri.
 */
#include "default_handler_gtk.hpp"

#include <cstdio>

#include "launch_context_gtk.hpp"

namespace shell::gtk {

namespace {

bool is_control(char c) {
    // Bytes of multibyte UTF-8 characters are 0x80 or above, so they never count as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::string code_point(char c) {
    char text[8];
    // Four hex digits; an unsigned char gives at most "00FF", so eight bytes hold it with its NUL.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned char>(c));
    return text;
}

}  // namespace

std::optional<std::string> external_address_problem(const AccessRules& access,
                                                    std::string_view url) {
    // The checks run in order and the first failure is the answer: "a\nb" gives "it holds the
    // control character U+000A at byte 1".
    for (std::size_t at = 0; at < url.size(); ++at) {
        if (is_control(url[at])) {
            return "it holds the control character U+" + code_point(url[at]) + " at byte " +
                   std::to_string(at);
        }
    }
    // An empty address passes this test and goes on to the scope check.
    if (!url.empty() && (url.front() == ' ' || url.back() == ' ')) {
        return "it begins or ends with a blank";
    }
    if (!access.url_in_scope(url)) {
        return "it is outside the opener's scope";
    }
    return std::nullopt;
}

std::string shown_address(std::string_view url) {
    std::string shown;
    for (char c : url) {
        if (is_control(c)) {
            shown += "\\u" + code_point(c);
        } else {
            shown += c;
        }
    }
    return shown;
}

Result<void> open_with_default_handler(const std::string& url, std::uint32_t event_time) {
    // The event time is passed on unchanged.
    return launch_default_for_uri(url, event_time);
}

}  // namespace shell::gtk
