#include "arg_decoders.hpp"

#include <limits>

namespace shell {

Result<bool> ArgDecoder<bool>::decode(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        return Error::from_text(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

Result<std::uint32_t> ArgDecoder<std::uint32_t>::decode(const nlohmann::json& value) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return Error::from_text("invalid value: integer `" + value.dump() + "`, expected u32");
    }
    return Error::from_text(invalid_type(value, "u32"));
}

Result<double> ArgDecoder<double>::decode(const nlohmann::json& value) {
    if (!value.is_number()) {
        return Error::from_text(invalid_type(value, "a number"));
    }
    return value.get<double>();
}

Result<std::vector<std::string>> ArgDecoder<std::vector<std::string>>::decode(
    const nlohmann::json& value) {
    if (!value.is_array()) {
        return Error::from_text(invalid_type(value, "a sequence"));
    }
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) {
            return Error::from_text(invalid_type(item, "a string"));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::vector<std::uint32_t>> ArgDecoder<std::vector<std::uint32_t>>::decode(
    const nlohmann::json& value) {
    if (!value.is_array()) {
        return Error::from_text(invalid_type(value, "a sequence"));
    }
    std::vector<std::uint32_t> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        out.push_back(SHELL_TRY(ArgDecoder<std::uint32_t>::decode(item)));
    }
    return out;
}

Result<std::vector<std::uint8_t>> ArgDecoder<std::vector<std::uint8_t>>::decode(
    const nlohmann::json& value) {
    if (!value.is_array()) {
        return Error::from_text(invalid_type(value, "a sequence"));
    }
    std::vector<std::uint8_t> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
            if (item.is_number_integer()) {
                return Error::from_text("invalid value: integer `" + item.dump() +
                                        "`, expected u8");
            }
            return Error::from_text(invalid_type(item, "u8"));
        }
        out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    }
    return out;
}

}  // namespace shell
