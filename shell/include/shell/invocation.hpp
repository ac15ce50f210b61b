// One page-to-native call: a command name, its arguments (a JSON value or raw bytes), who sent it,
// and the means to answer it once. An Invocation may be moved to and answered from any thread;
// the answer reaches the page on the main thread. The first answer wins; later ones are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, Bytes>;

// Who sent an invocation, as the shell saw it (never as the page claims).
struct Sender {
    std::string origin;  // e.g. "zorvel://app.localhost", "http://127.0.0.1:8080", or "null"
    bool top_frame = true;
    std::string window_label;
    std::string webview_label;
};

// Something that a command's answer keeps alive: the bridge lets it go only with the answer's
// text, so a command that accounts for the memory of its answers learns when that memory is free.
using AnswerHold = std::shared_ptr<void>;

// Implemented by the bridge. Must be safe to call from any thread.
class Responder {
  public:
    virtual ~Responder() = default;
    // `json_text` is one complete JSON value.
    virtual void resolve_json(std::string json_text) = 0;
    // The same, keeping `hold` as long as the text; by default that is until resolve_json is done.
    virtual void resolve_json_holding(std::string json_text, AnswerHold hold) {
        resolve_json(std::move(json_text));
        hold.reset();
    }
    virtual void reject(std::string text) = 0;
};

class Invocation {
  public:
    Invocation(std::string command, Payload payload, Sender sender,
               std::shared_ptr<Responder> responder)
        : command_(std::move(command)),
          payload_(std::move(payload)),
          sender_(std::move(sender)),
          responder_(std::move(responder)) {}

    Invocation(Invocation&&) = default;
    Invocation& operator=(Invocation&&) = default;
    Invocation(const Invocation&) = delete;
    Invocation& operator=(const Invocation&) = delete;
    // An invocation dropped without an answer still settles the page's promise.
    ~Invocation() {
        if (responder_) {
            responder_->reject("command `" + command_ + "` ended without an answer");
        }
    }

    const std::string& command() const { return command_; }
    const Payload& payload() const { return payload_; }
    bool is_bytes() const { return std::holds_alternative<Bytes>(payload_); }
    const Sender& sender() const { return sender_; }
    bool answered() const { return !responder_; }

    void resolve(const nlohmann::json& value) { resolve_json(value.dump()); }
    void resolve_json(std::string json_text) {
        if (auto r = std::exchange(responder_, nullptr)) {
            r->resolve_json(std::move(json_text));
        }
    }
    void resolve_json_holding(std::string json_text, AnswerHold hold) {
        if (auto r = std::exchange(responder_, nullptr)) {
            r->resolve_json_holding(std::move(json_text), std::move(hold));
        }
    }
    void reject(std::string text) {
        if (auto r = std::exchange(responder_, nullptr)) {
            r->reject(std::move(text));
        }
    }

  private:
    std::string command_;
    Payload payload_;
    Sender sender_;
    std::shared_ptr<Responder> responder_;
};

// Takes an invocation by moving it out and returns true, or leaves it and returns false.
using InvokeHandler = bool (*)(Invocation& invocation);

}  // namespace shell
