/*
 * Reduces a request head to method, target, version and the few fields that decide framing and
 * closing. The request line is cut at its first and last spaces. Each following CRLF-separated
 * field is split at its first colon, with the name lowercased and both sides trimmed. A malformed
 * line or field, an unknown version or a bad length rejects the whole head.
 */
#include "http_request.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace serve_assets {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool has_token(std::string_view list, std::string_view token) {
    // Matches the token as a substring of the lowercased list, so the token passed in must already
    // be lowercase.
    return lower(list).find(token) != std::string::npos;
}

}  // namespace

std::optional<RequestHead> parse_request_head(std::string_view head) {
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t first = line.find(' ');
    std::size_t second = line.rfind(' ');
    // With only one space, first equals second and the line is rejected; for "GET / HTTP/1.1"
    // first is 3, second is 5 and the target is "/".
    if (first == std::string_view::npos || second == first) {
        return std::nullopt;
    }
    RequestHead request;
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    std::string_view version = line.substr(second + 1);
    if (version == "HTTP/1.0") {
        request.http10 = true;
        // HTTP/1.0 closes by default; a keep-alive token in a Connection field clears this below.
        request.close = true;
    } else if (version != "HTTP/1.1") {
        return std::nullopt;
    }
    std::string_view rest =
        line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        std::string_view field = rest.substr(0, end);
        // A last field with no trailing CRLF is still read.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        std::string name = lower(trim(field.substr(0, colon)));
        std::string_view value = trim(field.substr(colon + 1));
        if (name == "content-length") {
            auto [ptr, ec] =
                std::from_chars(value.data(), value.data() + value.size(), request.content_length);
            // The whole value must be digits that fit size_t, so "", "12x" or an overflowing
            // number rejects the head.
            if (ec != std::errc() || ptr != value.data() + value.size()) {
                return std::nullopt;
            }
        } else if (name == "transfer-encoding") {
            // Any value sets this, not only "chunked".
            request.chunked = true;
        } else if (name == "connection") {
            if (has_token(value, "close")) {
                request.close = true;
            } else if (request.http10 && has_token(value, "keep-alive")) {
                request.close = false;
            }
        }
    }
    return request;
}

}  // namespace serve_assets
