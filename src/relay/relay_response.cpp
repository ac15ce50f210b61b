/*
 * Writes the opening of the RelayResponse JSON text: the status, the header object and the body
 * string's opening quote, leaving the Base64 body and kRelayResponseEnd to be appended after it.
 */
#include "relay_response.hpp"

#include <cstdio>
#include <string_view>

namespace zorvel {

namespace {

// Header names and values reach this point as printable ASCII; escape what JSON asks for.
void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out.append(escaped);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

std::string relay_response_head(std::uint16_t status, const HeaderMap& headers) {
    std::string out = "{\"status\":" + std::to_string(status) + ",\"headers\":{";
    bool first = true;
    for (const auto& [name, value] : headers) {
        // Commas go only between members, never after the last one.
        if (!first) {
            out.push_back(',');
        }
        first = false;
        append_json_string(out, name);
        out.push_back(':');
        append_json_string(out, value);
    }
    out.append("},\"body\":\"");
    return out;
}

}  // namespace zorvel
