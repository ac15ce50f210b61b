// The few rules of HTTP/1.1 message syntax that the relay checks itself. Pure; any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvel::http {

std::string ascii_lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
bool starts_with_ci(std::string_view text, std::string_view prefix);

// A method or header name: one or more token characters.
bool is_token(std::string_view text);
// A header value that may go on the wire: tab and printable ASCII only, so never CR or LF.
bool is_printable_value(std::string_view text);
// Without surrounding spaces and tabs.
std::string_view trim(std::string_view text);

// Two lengths that an answer's Content-Length fields give for one body.
struct LengthConflict {
    std::string first;
    std::string second;
};
// The values of every Content-Length field of an answer, each a comma-separated list: the first
// two lengths that differ, or nothing when they all give one length (or there is none).
std::optional<LengthConflict> length_conflict(std::span<const std::string_view> values);

}  // namespace zorvel::http
