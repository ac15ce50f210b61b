#include "relay_text_sink.hpp"

#include <algorithm>

#include "base64.hpp"
#include "large_buffer.hpp"
#include "relay_response.hpp"

namespace zorvel {

namespace {

// Room for the header object: the client takes at most 300 KiB of answer headers, and JSON's
// escapes make a tab six bytes.
constexpr std::size_t kHeadAllowance = std::size_t{4} << 20;
// The first storage of a text whose length is not announced.
constexpr std::size_t kFirstBody = std::size_t{64} << 10;

}  // namespace

std::size_t RelayTextSink::most_room() {
    std::size_t text = kHeadAllowance + base64_encoded_size(kBodyCap) + kRelayResponseEnd.size();
    return 2 * (text + 1);
}

void RelayTextSink::start(std::uint16_t status, const HeaderMap& headers,
                          std::optional<std::size_t> length) {
    std::string head = relay_response_head(status, headers);
    most_ = head.size() + base64_encoded_size(kBodyCap) + kRelayResponseEnd.size();
    std::size_t body = length ? base64_encoded_size(*length) : kFirstBody;
    make_room(std::min(head.size() + body + kRelayResponseEnd.size(), most_));
    text_.append(head);
}

void RelayTextSink::append(std::span<const std::uint8_t> bytes) {
    taken_ += bytes.size();
    auto encode = [this](std::span<const std::uint8_t> whole_groups) {
        std::size_t at = text_.size();
        std::size_t size = base64_encoded_size(whole_groups.size());
        make_room(at + size);
        text_.resize(at + size);
        base64_encode(whole_groups, text_.data() + at);
    };
    if (carried_ > 0) {
        while (carried_ < 3 && !bytes.empty()) {
            carry_[carried_++] = bytes.front();
            bytes = bytes.subspan(1);
        }
        if (carried_ < 3) {
            return;
        }
        encode(carry_);
        carried_ = 0;
    }
    std::size_t whole = bytes.size() / 3 * 3;
    encode(bytes.first(whole));
    for (std::uint8_t byte : bytes.subspan(whole)) {
        carry_[carried_++] = byte;
    }
}

std::string RelayTextSink::finish() {
    std::size_t at = text_.size();
    std::size_t last = carried_ > 0 ? base64_encoded_size(carried_) : 0;
    make_room(at + last + kRelayResponseEnd.size());
    text_.resize(at + last);
    base64_encode(std::span(carry_, carried_), text_.data() + at);
    carried_ = 0;
    text_.append(kRelayResponseEnd);
    prefault_ = Prefault();
    return std::move(text_);
}

void RelayTextSink::make_room(std::size_t size) {
    std::size_t old = text_.capacity();
    if (size <= old) {
        return;
    }
    std::size_t capacity = std::max(size, std::min(old * 2, most_));
    // The old storage stands until the new one has taken the text over (and the terminator
    // takes a byte of its own).
    room_.grow(capacity + 1);
    prefault_ = Prefault();  // the old storage goes now
    text_.reserve(capacity);
    advise_huge_pages(text_.data(), text_.capacity());
    prefault_ = Prefault(text_.data() + text_.size(), text_.capacity() - text_.size());
    room_.shrink(accounted_);
    accounted_ = capacity + 1;
}

}  // namespace zorvel
