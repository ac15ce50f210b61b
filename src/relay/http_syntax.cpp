/*
 * ASCII-only helpers for HTTP text: case folding that touches only A to Z, token and header-value
 * checks, space-and-tab trimming, and a check that all Content-Length values agree. Nothing
 * depends on the locale; each function reads only its arguments.
 */
#include "http_syntax.hpp"

#include <algorithm>

namespace zorvel::http {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Digits, letters and the fifteen marks pass; every other byte, including all from 0x80 up, fails.
bool is_tchar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return is_tchar(static_cast<unsigned char>(c));
    });
}

// Empty text passes.
bool is_printable_value(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7E);
    });
}

std::string_view trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t");
    // Example: "  a b\t" gives first 2 and last 4, so "a b".
    return text.substr(first, last - first + 1);
}

std::optional<LengthConflict> length_conflict(std::span<const std::string_view> values) {
    std::optional<std::string_view> seen;
    for (std::string_view value : values) {
        while (true) {
            // Each comma-separated element counts as one length: "5, 5" agrees, while "5, 6"
            // yields {"5", "6"}.
            auto comma = value.find(',');
            std::string_view length = trim(value.substr(0, comma));
            // "02" and "2" are one length.
            while (length.size() > 1 && length.front() == '0') {
                length.remove_prefix(1);
            }
            if (!seen) {
                seen = length;
            } else if (length != *seen) {
                return LengthConflict{std::string(*seen), std::string(length)};
            }
            if (comma == std::string_view::npos) {
                break;
            }
            value.remove_prefix(comma + 1);
        }
    }
    return std::nullopt;
}

}  // namespace zorvel::http
