/*
 * Parses a version of the form MAJOR.MINOR.PATCH with an optional -pre-release and +build suffix.
 * Build metadata is split off at the first '+', then the pre-release at the first '-' of what
 * remains, and each is checked as dot-separated identifiers. The three remaining parts must be
 * numbers without leading zeros, and any failure yields nullopt.
 */
#include <charconv>

#include "shell/context.hpp"

namespace shell {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A number without leading zeros ("0" itself is one).
bool is_numeric(std::string_view text) {
    return is_digits(text) && (text.size() == 1 || text[0] != '0');
}

bool parse_number(std::string_view text, std::uint64_t& out) {
    if (!is_numeric(text)) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // A number beyond the range of uint64 fails here, even though its digits were valid.
    return ec == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers of ASCII letters, digits and "-", none empty; in a pre-release a
// numeric identifier has no leading zeros.
bool are_identifiers(std::string_view text, bool pre_release) {
    for (;;) {
        auto dot = text.find('.');
        std::string_view id = text.substr(0, dot);
        if (id.empty() ||
            id.find_first_not_of(
                "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                std::string_view::npos ||
            (pre_release && is_digits(id) && !is_numeric(id))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // For "1.2.3-rc.1+build.5", the build is "build.5" and the text that remains is "1.2.3-rc.1".
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!are_identifiers(v.build, false)) {
            return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    // The split is at the first dash, so in "1.0.0-x-y" the pre-release is "x-y".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!are_identifiers(v.pre, true)) {
            return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || !parse_number(text.substr(0, dot), *parts[i])) {
            return std::nullopt;
        }
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

}  // namespace shell
