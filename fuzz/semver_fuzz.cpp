// Semantic versions from any text: accepted exactly when the text follows the grammar of
// Semantic Versioning 2.0.0 (numbers without leading zeros that fit 64 bits, dot-separated
// pre-release and build identifiers of [0-9A-Za-z-], numeric pre-release identifiers without
// leading zeros), with every part taken over as written.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property.hpp"
#include "shell/context.hpp"

namespace {

// Splits at every `at` and always returns at least one part, empty ones kept: "a..b" gives "a",
// "", "b", and "" gives one empty part, so an empty identifier is still seen and refused.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(at, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool identifier_chars(std::string_view s) {
    return !s.empty() && s.find_first_not_of(
                             "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq"
                             "rstuvwxyz-") == std::string_view::npos;
}

// Digits without a leading zero: "0" and "7" pass, "07" does not.
bool numeric(std::string_view s) {
    return all_digits(s) && (s.size() == 1 || s[0] != '0');
}

std::optional<shell::SemVer> by_the_grammar(std::string_view text) {
    shell::SemVer v;
    // The build is cut off at the first "+" before the pre-release is looked for, so a "-" inside
    // the build never starts a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        for (std::string_view id : split(v.build, '.')) {
            if (!identifier_chars(id)) {
                return std::nullopt;
            }
        }
        text = text.substr(0, plus);
    }
    // Only the first "-" ends the core. The identifiers after it may hold more "-", as in
    // "1.0.0-a-b".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        for (std::string_view id : split(v.pre, '.')) {
            // A leading zero is refused only in identifiers that are all digits: "01" fails, but
            // "0a" passes.
            if (!identifier_chars(id) || (all_digits(id) && !numeric(id))) {
                return std::nullopt;
            }
        }
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        if (!numeric(core[i])) {
            return std::nullopt;
        }
        // `numeric` has already allowed only digits, so the only error left is out of range, as
        // with "18446744073709551616".
        auto [end, ec] =
            std::from_chars(core[i].data(), core[i].data() + core[i].size(), *fields[i]);
        if (ec != std::errc()) {
            return std::nullopt;  // beyond 64 bits
        }
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = shell::parse_semver(text);
    const auto expected = by_the_grammar(text);
    PROPERTY(parsed.has_value() == expected.has_value(), "\"%.*s\" %s", static_cast<int>(size),
             text.data(), parsed ? "accepted against the grammar" : "refused, yet it is valid");
    // Dereferencing `*expected` is only reached when `parsed` is set. The property before it
    // aborts unless both agree on having a value.
    PROPERTY(!parsed || *parsed == *expected, "\"%.*s\" read into other parts",
             static_cast<int>(size), text.data());
    return 0;
}
