// Menu accelerators from any text a page gives: "+"-separated modifiers (Ctrl or Control,
// Shift, Alt, Super; any letter case; each once) and a last part that is the key, where a "+"
// at the very end after another "+" is the plus key itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu_model.hpp"
#include "property.hpp"

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

std::optional<shell::Accelerator> by_the_rules(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus - start));
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    shell::Accelerator a;
    // "+" alone, and "...++", end in the plus key: the last two parts are empty.
    if (text == "+" || text.ends_with("++")) {
        a.key = "+";
        parts.resize(parts.size() - 2);
    } else {
        a.key = std::string(parts.back());
        parts.pop_back();
    }
    if (a.key.empty()) {
        return std::nullopt;
    }
    for (std::string_view part : parts) {
        const std::string name = lower(part);
        bool* flag = name == "ctrl" || name == "control" ? &a.ctrl
                     : name == "shift"                   ? &a.shift
                     : name == "alt"                     ? &a.alt
                     : name == "super"                   ? &a.super
                                                         : nullptr;
        if (flag == nullptr || *flag) {
            return std::nullopt;
        }
        *flag = true;
    }
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = shell::parse_accelerator(text);
    const auto expected = by_the_rules(text);
    PROPERTY(parsed.has_value() == expected.has_value(), "\"%.*s\" %s", static_cast<int>(size),
             text.data(), parsed ? "accepted" : "refused");
    if (!parsed) {
        PROPERTY(parsed.error().text().starts_with("invalid accelerator `"),
                 "an error without the accelerator: %s", parsed.error().text().c_str());
        return 0;
    }
    const shell::Accelerator& a = parsed.value();
    PROPERTY(a.ctrl == expected->ctrl && a.shift == expected->shift && a.alt == expected->alt &&
                 a.super == expected->super && a.key == expected->key,
             "\"%.*s\" read as another accelerator", static_cast<int>(size), text.data());
    return 0;
}
