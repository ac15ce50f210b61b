// Errors are values. An Error carries a display text ("what failed, with measured facts") and,
// where the system reported one, the errno behind it. Result<T> holds a value or an Error.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace shell {

class [[nodiscard]] Error {
  public:
    static Error from_text(std::string text) { return Error(std::move(text), std::nullopt); }
    static Error from_errno(std::string text, int code) { return Error(std::move(text), code); }

    // The text shown to users or pages.
    const std::string& text() const { return text_; }
    std::optional<int> os_code() const { return os_code_; }

    // A developer's view: the text and, where present, the system error with its name.
    std::string debug() const {
        if (!os_code_) {
            return "Error { message: \"" + text_ + "\" }";
        }
        const char* kind = strerrorname_np(*os_code_);
        return "Error { message: \"" + text_ +
               "\", os_error: Os { code: " + std::to_string(*os_code_) +
               ", kind: " + (kind ? kind : "unknown") + ", message: \"" + std::strerror(*os_code_) +
               "\" } }";
    }

  private:
    Error(std::string text, std::optional<int> code) : text_(std::move(text)), os_code_(code) {}

    std::string text_;
    std::optional<int> os_code_;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    bool is_error() const { return state_.index() == 1; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T release_value() { return std::move(std::get<0>(state_)); }
    const Error& error() const { return std::get<1>(state_); }
    Error release_error() { return std::move(std::get<1>(state_)); }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool has_value() const { return !error_; }
    bool is_error() const { return error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    void release_value() {}
    const Error& error() const { return *error_; }
    Error release_error() { return std::move(*error_); }

  private:
    std::optional<Error> error_;
};

}  // namespace shell

// Evaluates a Result; on error returns it from the enclosing function, else yields the value.
#define SHELL_TRY(expr)                        \
    ({                                         \
        auto _shell_try = (expr);              \
        if (_shell_try.is_error()) {           \
            return _shell_try.release_error(); \
        }                                      \
        _shell_try.release_value();            \
    })
