/*
 * Decides whether a URL may be opened, using allow and deny scope entries compiled to glob
 * patterns. Only entries that are objects with a string "url" become patterns; any other entry is
 * ignored. A URL without a scheme is refused. Otherwise its scheme is lower-cased, and it must
 * match no deny pattern and at least one allow pattern.
 */
#include "shell/access.hpp"

namespace shell {

namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the scheme that begins `url`, or 0 for a relative address.
std::size_t scheme_length(std::string_view url) {
    if (url.empty() || !is_alpha(url.front())) {
        return 0;
    }
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            return i;
        }
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    return 0;
}

std::vector<GlobPattern> compile_urls(const std::vector<nlohmann::json>& entries) {
    std::vector<GlobPattern> patterns;
    for (const nlohmann::json& entry : entries) {
        if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
            patterns.push_back(GlobPattern::compile(entry["url"].get<std::string>()));
        }
    }
    return patterns;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
    for (const GlobPattern& pattern : patterns) {
        if (pattern.matches(text)) {
            return true;
        }
    }
    return false;
}

}  // namespace

UrlScope::UrlScope(Scope scope)
    : scope_(std::move(scope)),
      allow_(compile_urls(scope_.allow)),
      deny_(compile_urls(scope_.deny)) {}

bool UrlScope::allows(std::string_view url) const {
    const std::size_t scheme = scheme_length(url);
    if (scheme == 0) {
        return false;
    }
    std::string candidate(url);
    for (std::size_t i = 0; i < scheme; ++i) {
        if (candidate[i] >= 'A' && candidate[i] <= 'Z') {
            candidate[i] = static_cast<char>(candidate[i] - 'A' + 'a');
        }
    }
    // A deny match always wins, and an empty allow list refuses every URL.
    return !any_matches(deny_, candidate) && any_matches(allow_, candidate);
}

}  // namespace shell
