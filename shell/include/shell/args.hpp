// Decoding of an invocation's arguments by member name, with the shell's argument errors:
// "invalid args `<member>` for command `<command>`: <problem>". Pure functions; any thread.
//
// A type becomes decodable by specialising ArgDecoder<T> with
//   static Result<T> decode(const nlohmann::json& value);
// whose error text is the bare problem ("invalid type: …, expected …"); Args adds the prefix.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/invocation.hpp"
#include "shell/result.hpp"

namespace shell {

template <typename T>
struct ArgDecoder;

// "invalid type: <what value is>, expected <expected>", e.g. "invalid type: integer `5`,
// expected a string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

template <>
struct ArgDecoder<std::string> {
    static Result<std::string> decode(const nlohmann::json& value);
};

// An object whose members all hold strings.
template <>
struct ArgDecoder<std::map<std::string, std::string>> {
    static Result<std::map<std::string, std::string>> decode(const nlohmann::json& value);
};

// A view of one invocation's arguments; the payload must outlive it.
class Args {
  public:
    Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}
    explicit Args(const Invocation& invocation)
        : Args(invocation.command(), invocation.payload()) {}

    // Absent or null is an error.
    template <typename T>
    Result<T> required(std::string_view member) const {
        auto found = lookup(member);
        if (found.is_error()) {
            return found.release_error();
        }
        const nlohmann::json* value = found.value();
        if (value == nullptr) {
            return error(member, "command " + std::string(command_) + " missing required key " +
                                     std::string(member));
        }
        return wrap(member, ArgDecoder<T>::decode(*value));
    }

    // Absent or null gives nothing.
    template <typename T>
    Result<std::optional<T>> optional(std::string_view member) const {
        auto found = lookup(member);
        if (found.is_error()) {
            return found.release_error();
        }
        const nlohmann::json* value = found.value();
        if (value == nullptr || value->is_null()) {
            return std::optional<T>();
        }
        auto decoded = wrap(member, ArgDecoder<T>::decode(*value));
        if (decoded.is_error()) {
            return decoded.release_error();
        }
        return std::optional<T>(decoded.release_value());
    }

    // The shell's argument error for `member` with `problem`.
    Error error(std::string_view member, std::string_view problem) const;

  private:
    // The member's value; nullptr when absent. An error for a bytes payload.
    Result<const nlohmann::json*> lookup(std::string_view member) const;

    template <typename T>
    Result<T> wrap(std::string_view member, Result<T> decoded) const {
        if (decoded.is_error()) {
            return error(member, decoded.error().text());
        }
        return decoded;
    }

    std::string_view command_;
    const Payload& payload_;
};

}  // namespace shell
