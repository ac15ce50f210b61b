/*
 * Decoders that turn JSON arguments into bool, u32, double and sequences of strings, u32 or u8
 * values. When a value does not fit, each returns an error text naming the expected type. The
 * sequence decoders share one helper that decodes the elements in order through a per-element
 * decoder.
 */
#include "arg_decoders.hpp"

#include <limits>

namespace shell {

Result<bool> ArgDecoder<bool>::decode(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        return Error::from_text(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

// The checks split into two errors. 4294967296 is an unsigned integer above the maximum, and -1 is
// an integer but not unsigned, so both get the "invalid value" text. 1.5 or "7" are not integers
// and get "invalid type".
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

// Any JSON number passes, integers included, and is read as a double.
Result<double> ArgDecoder<double>::decode(const nlohmann::json& value) {
    if (!value.is_number()) {
        return Error::from_text(invalid_type(value, "a number"));
    }
    return value.get<double>();
}

namespace {

// A sequence whose every element `one` decodes.
template <typename T, typename One>
Result<std::vector<T>> sequence(const nlohmann::json& value, One one) {
    if (!value.is_array()) {
        return Error::from_text(invalid_type(value, "a sequence"));
    }
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        // Elements are decoded in order. The first one that fails ends the loop through SHELL_TRY,
        // so its error comes back instead of a partly filled vector.
        out.push_back(SHELL_TRY(one(item)));
    }
    return out;
}

}  // namespace

Result<std::vector<std::string>> ArgDecoder<std::vector<std::string>>::decode(
    const nlohmann::json& value) {
    return sequence<std::string>(value, ArgDecoder<std::string>::decode);
}

Result<std::vector<std::uint32_t>> ArgDecoder<std::vector<std::uint32_t>>::decode(
    const nlohmann::json& value) {
    return sequence<std::uint32_t>(value, ArgDecoder<std::uint32_t>::decode);
}

Result<std::vector<std::uint8_t>> ArgDecoder<std::vector<std::uint8_t>>::decode(
    const nlohmann::json& value) {
    return sequence<std::uint8_t>(value, [](const nlohmann::json& item) -> Result<std::uint8_t> {
        // Same split as the u32 decoder: 256 and -3 are integers out of range, while 2.5 or "9"
        // are the wrong type.
        if (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) {
            return static_cast<std::uint8_t>(item.get<std::uint64_t>());
        }
        if (item.is_number_integer()) {
            return Error::from_text("invalid value: integer `" + item.dump() + "`, expected u8");
        }
        return Error::from_text(invalid_type(item, "u8"));
    });
}

}  // namespace shell
