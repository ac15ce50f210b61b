// Where the final answer of an exchange goes while it is read: its status and header map once
// they are in, then its body, already decoded and never more than kBodyCap bytes in all, written
// as the RelayResponse text. One sink per exchange, used from the exchange's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "answer_budget.hpp"
#include "exchange.hpp"
#include "large_buffer.hpp"

namespace zorvel {

// Writes the RelayResponse text as the answer comes, the body in Base64 piece by piece, so the
// body is never held as bytes. The text's storage is paid for from `room` before it is taken,
// waiting for room if need be.
class RelayTextSink {
  public:
    explicit RelayTextSink(AnswerBudget::Room& room) : room_(room) {}
    RelayTextSink(const RelayTextSink&) = delete;
    RelayTextSink& operator=(const RelayTextSink&) = delete;

    // Once the final answer's headers are in. `length`: the body's size when the answer
    // announces it, capped.
    void start(std::uint16_t status, const HeaderMap& headers, std::optional<std::size_t> length);
    void append(std::span<const std::uint8_t> bytes);
    // Body bytes taken so far.
    std::size_t size() const { return taken_; }
    // After the last byte: the whole text. `room` still holds its storage.
    std::string finish();

    // The most storage the text of any answer takes, including the moment its storage grows
    // and the old and the new stand side by side.
    static std::size_t most_room();

  private:
    void make_room(std::size_t size);

    AnswerBudget::Room& room_;
    std::string text_;
    std::size_t most_ = 0;       // the largest text this answer can have
    std::size_t accounted_ = 0;  // what the room holds for the text's storage
    Prefault prefault_;          // of the text's storage not yet written; goes before it
    std::size_t taken_ = 0;
    std::uint8_t carry_[3] = {};  // bytes of a Base64 group not yet complete
    std::size_t carried_ = 0;
};

}  // namespace zorvel
