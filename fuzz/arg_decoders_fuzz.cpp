// The shell's argument decoders over any JSON a page sends: every member of the arguments,
// decoded as each type the built-in plug-ins ask for, is accepted exactly when it has that type
// (and fits), comes out equal to the JSON value, and is otherwise the shell's argument error
// naming the member and the command.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "arg_decoders.hpp"
#include "property.hpp"
#include "shell/args.hpp"

namespace {

using nlohmann::json;

// Only unsigned JSON integers count. nlohmann parses non-negative integers as unsigned, so 7
// passes, while -7, 7.0 and 4294967296 are refused.
bool is_u32(const json& v) {
    return v.is_number_unsigned() &&
           v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
}
// The same test for bytes: 255 passes, 256 is refused.
bool is_u8(const json& v) {
    return v.is_number_unsigned() && v.get<std::uint64_t>() <= 255;
}
template <typename Each>
bool all_of(const json& v, Each each) {
    if (!v.is_array()) {
        return false;
    }
    for (const json& item : v) {
        if (!each(item)) {
            return false;
        }
    }
    return true;
}

// Decodes `member` as T both ways and checks the outcome against `accepts` and the value.
template <typename T, typename Accepts>
void check(const shell::Args& args, const json* value, const std::string& member, Accepts accepts) {
    // The command name matches the one `args` is built with in the fuzz entry.
    const std::string prefix = "invalid args `" + member + "` for command `plugin|cmd`: ";
    // Both decodes run for every value, absent and null ones included, so each case below can
    // compare them.
    auto required = args.required<T>(member);
    auto optional = args.optional<T>(member);
    // For an absent member, required fails naming the key, and optional succeeds with no value.
    if (value == nullptr) {
        PROPERTY(required.is_error() && required.error().text().starts_with(prefix) &&
                     required.error().text().ends_with("missing required key " + member),
                 "an absent member was not refused");
        PROPERTY(!optional.is_error() && !optional.value(), "an absent member gave a value");
        return;
    }
    // A null member gives optional no value and no error; this is why the error comparison below
    // skips null.
    if (value->is_null()) {
        PROPERTY(!optional.is_error() && !optional.value(), "a null member gave a value");
    }
    if (!accepts(*value)) {
        // Refused values need only the prefix; the rest of the message is not checked.
        PROPERTY(required.is_error() && required.error().text().starts_with(prefix),
                 "`%s` = %s was not refused as it should be", member.c_str(),
                 value->dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        if (!value->is_null()) {
            PROPERTY(optional.is_error() && optional.error().text() == required.error().text(),
                     "optional and required refuse `%s` differently", member.c_str());
        }
        return;
    }
    PROPERTY(!required.is_error(), "`%s` refused: %s", member.c_str(),
             required.error().text().c_str());
    // Accepted values must convert back to JSON equal to the input; for example, a string map must
    // give back the same object.
    PROPERTY(json(required.value()) == *value, "`%s` decoded to another value", member.c_str());
    if (!value->is_null()) {
        PROPERTY(!optional.is_error() && optional.value() && json(*optional.value()) == *value,
                 "`%s` decoded differently as optional", member.c_str());
    }
}

void check_member(const shell::Args& args, const json* value, const std::string& member) {
    // Every member is tried as all nine types, so each value meets both accepting and refusing
    // decoders.
    check<std::string>(args, value, member, [](const json& v) { return v.is_string(); });
    check<std::map<std::string, std::string>>(args, value, member, [](const json& v) {
        if (!v.is_object()) {
            return false;
        }
        for (const auto& [key, item] : v.items()) {
            if (!item.is_string()) {
                return false;
            }
        }
        return true;
    });
    check<bool>(args, value, member, [](const json& v) { return v.is_boolean(); });
    check<std::uint32_t>(args, value, member, is_u32);
    check<double>(args, value, member, [](const json& v) { return v.is_number(); });
    check<std::vector<std::string>>(args, value, member, [](const json& v) {
        return all_of(v, [](const json& item) { return item.is_string(); });
    });
    check<std::vector<std::uint32_t>>(args, value, member,
                                      [](const json& v) { return all_of(v, is_u32); });
    check<std::vector<std::uint8_t>>(args, value, member,
                                     [](const json& v) { return all_of(v, is_u8); });
    // Any JSON is accepted as JSON, null included.
    check<json>(args, value, member, [](const json&) { return true; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With exceptions off, text that is not JSON gives a discarded value and the run ends.
    json parsed =
        json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (parsed.is_discarded()) {
        return 0;
    }
    const shell::Payload payload = parsed;
    const shell::Args args("plugin|cmd", payload);
    // Only an object has members; other payloads meet only the absent-member check.
    if (parsed.is_object()) {
        for (const auto& [member, value] : parsed.items()) {
            check_member(args, &value, member);
        }
    }
    // This key is unlikely to appear, and it is tested only when the payload lacks it.
    const std::string absent = "absent\x01";
    if (!parsed.is_object() || !parsed.contains(absent)) {
        check_member(args, nullptr, absent);
    }
    return 0;
}
