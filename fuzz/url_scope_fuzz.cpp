// The opener's URL scope for any scope entries and address: an absolute address (a scheme of a
// letter, then letters, digits, "+", "-" or ".", then ":"), its scheme read without regard to
// case, matching an allowed `url` pattern and no denied one. Entries without a text `url`
// match nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "glob_reference.hpp"
#include "property.hpp"
#include "shell/access.hpp"

namespace {

using nlohmann::json;

// An entry as a permission may carry one: mostly {"url": pattern}, sometimes something else.
json entry(FuzzedDataProvider& input) {
    std::string pattern = input.ConsumeRandomLengthString(48);
    switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return json{{"url", 7}};
        case 1:
            return json(pattern);
        case 2:
            return json{{"path", pattern}};
        default:
            return json{{"url", pattern}};
    }
}

std::vector<std::string> patterns(const std::vector<json>& entries) {
    std::vector<std::string> out;
    for (const json& e : entries) {
        if (e.is_object() && e.contains("url") && e["url"].is_string()) {
            out.push_back(e["url"].get<std::string>());
        }
    }
    return out;
}

bool scheme_char(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool reference_allows(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                      std::string url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!scheme_char(url[i], i == 0)) {
            return false;
        }
        if (url[i] >= 'A' && url[i] <= 'Z') {
            url[i] = static_cast<char>(url[i] + ('a' - 'A'));
        }
    }
    for (const std::string& pattern : deny) {
        if (fuzzing::glob_reference(pattern, url)) {
            return false;
        }
    }
    for (const std::string& pattern : allow) {
        if (fuzzing::glob_reference(pattern, url)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    shell::Scope scope;
    const int allowed = input.ConsumeIntegralInRange(0, 4);
    const int denied = input.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < allowed; ++i) {
        scope.allow.push_back(entry(input));
    }
    for (int i = 0; i < denied; ++i) {
        scope.deny.push_back(entry(input));
    }
    const std::string url = input.ConsumeRemainingBytesAsString();
    const shell::UrlScope checked(scope);
    const bool expected = reference_allows(patterns(scope.allow), patterns(scope.deny), url);
    PROPERTY(checked.allows(url) == expected, "the scope %s an address of %zu bytes",
             expected ? "refuses" : "allows", url.size());

    // The opener's own scope: its four schemes and nothing else.
    static const shell::UrlScope opener([] {
        shell::Scope s;
        for (std::string_view pattern : shell::kOpenerDefaultUrls) {
            s.allow.push_back(json{{"url", pattern}});
        }
        return s;
    }());
    std::vector<std::string> defaults(shell::kOpenerDefaultUrls.begin(),
                                      shell::kOpenerDefaultUrls.end());
    PROPERTY(opener.allows(url) == reference_allows(defaults, {}, url),
             "the opener's scope disagrees on an address of %zu bytes", url.size());
    return 0;
}
