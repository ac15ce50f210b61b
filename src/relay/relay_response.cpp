#include "relay_response.hpp"

#include <cstdio>
#include <string_view>

#include "base64.hpp"
#include "large_buffer.hpp"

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

std::string write_relay_response(Exchange exchange,
                                 const std::function<void(std::size_t)>& taking) {
    std::string headers = "{";
    for (const auto& [name, value] : exchange.headers) {
        if (headers.size() > 1) {
            headers.push_back(',');
        }
        append_json_string(headers, name);
        headers.push_back(':');
        append_json_string(headers, value);
    }
    headers.push_back('}');

    constexpr std::string_view kStatus = "{\"status\":";
    constexpr std::string_view kHeaders = ",\"headers\":";
    constexpr std::string_view kBody = ",\"body\":\"";
    constexpr std::string_view kEnd = "\"}";
    std::string status = std::to_string(exchange.status);

    std::size_t size = kStatus.size() + status.size() + kHeaders.size() + headers.size() +
                       kBody.size() + base64_encoded_size(exchange.body.size()) + kEnd.size();
    if (taking) {
        taking(size);
    }
    std::string out;
    out.reserve(size);
    advise_huge_pages(out.data(), out.capacity());
    out.append(kStatus).append(status).append(kHeaders).append(headers).append(kBody);
    base64_append(exchange.body, out);
    out.append(kEnd);
    std::vector<std::uint8_t>().swap(exchange.body);
    return out;
}

}  // namespace zorvel
