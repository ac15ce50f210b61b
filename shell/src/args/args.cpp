/*
 * Decodes command arguments from JSON and builds the error texts shown when they don't fit.
 * invalid_type names the JSON type it found and, for scalars, its value, in the form "invalid
 * type: …, expected …". The string and string-map decoders check the type before copying anything.
 * Args::lookup finds one member in the payload. A bytes payload is an error, while a non-object
 * payload or a missing key gives a null pointer, leaving it to the caller to treat the member as
 * optional or required.
 */
#include "shell/args.hpp"

namespace shell {

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    std::string what;
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            what = "null";
            break;
        case nlohmann::json::value_t::boolean:
            what = "boolean `" + value.dump() + "`";
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            what = "integer `" + value.dump() + "`";
            break;
        case nlohmann::json::value_t::number_float:
            what = "floating point `" + value.dump() + "`";
            break;
        case nlohmann::json::value_t::string:
            // The replace handler keeps dump from throwing on invalid UTF-8, substituting U+FFFD.
            // The string is shown quoted.
            what = "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            break;
        case nlohmann::json::value_t::array:
            what = "sequence";
            break;
        case nlohmann::json::value_t::object:
            what = "map";
            break;
        default:
            what = "value";
            break;
    }
    return "invalid type: " + what + ", expected " + std::string(expected);
}

Result<std::string> ArgDecoder<std::string>::decode(const nlohmann::json& value) {
    if (!value.is_string()) {
        return Error::from_text(invalid_type(value, "a string"));
    }
    return value.get_ref<const std::string&>();
}

Result<std::map<std::string, std::string>> ArgDecoder<std::map<std::string, std::string>>::decode(
    const nlohmann::json& value) {
    if (!value.is_object()) {
        return Error::from_text(invalid_type(value, "a map"));
    }
    std::map<std::string, std::string> out;
    for (const auto& [key, item] : value.items()) {
        if (!item.is_string()) {
            // Decoding stops at the first non-string value in key order, and the message names
            // that key.
            return Error::from_text(invalid_type(item, "a string") + " for key `" + key + "`");
        }
        out.emplace(key, item.get_ref<const std::string&>());
    }
    return out;
}

// For example, error("path", "missing") for command c gives "invalid args `path` for command `c`:
// missing".
Error Args::error(std::string_view member, std::string_view problem) const {
    return Error::from_text("invalid args `" + std::string(member) + "` for command `" +
                            std::string(command_) + "`: " + std::string(problem));
}

Result<const nlohmann::json*> Args::lookup(std::string_view member) const {
    if (std::holds_alternative<Bytes>(payload_)) {
        return error(member, "expected a value for key `" + std::string(member) +
                                 "` but got a bytes payload");
    }
    const auto& json = std::get<nlohmann::json>(payload_);
    if (!json.is_object()) {
        // A payload that is not an object yields the same null as a missing key, not an error.
        return static_cast<const nlohmann::json*>(nullptr);
    }
    auto it = json.find(member);
    if (it == json.end()) {
        return static_cast<const nlohmann::json*>(nullptr);
    }
    // The pointer points into payload_, so it stays valid only while this Args lives.
    return &*it;
}

}  // namespace shell
