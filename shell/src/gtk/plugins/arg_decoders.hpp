// Argument decoders of the built-in plug-ins: numbers, flags, lists and raw values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/args.hpp"

namespace shell {

template <>
struct ArgDecoder<bool> {
    static Result<bool> decode(const nlohmann::json& value);
};

// A whole number that fits in 32 bits without sign.
template <>
struct ArgDecoder<std::uint32_t> {
    static Result<std::uint32_t> decode(const nlohmann::json& value);
};

template <>
struct ArgDecoder<double> {
    static Result<double> decode(const nlohmann::json& value);
};

template <>
struct ArgDecoder<std::vector<std::string>> {
    static Result<std::vector<std::string>> decode(const nlohmann::json& value);
};

// A sequence of u32 values, such as resource handles.
template <>
struct ArgDecoder<std::vector<std::uint32_t>> {
    static Result<std::vector<std::uint32_t>> decode(const nlohmann::json& value);
};

// A sequence of whole numbers from 0 to 255.
template <>
struct ArgDecoder<std::vector<std::uint8_t>> {
    static Result<std::vector<std::uint8_t>> decode(const nlohmann::json& value);
};

// Any value, as it came.
template <>
struct ArgDecoder<nlohmann::json> {
    static Result<nlohmann::json> decode(const nlohmann::json& value) { return value; }
};

}  // namespace shell
