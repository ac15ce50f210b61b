// The relay's answer text for any status, header map and body, written by the sink as the body
// arrives in pieces of any size, its length announced or not: compact JSON with exactly the
// members status, headers and body in this order, the header map as it was, and the body in
// RFC 4648 Base64.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "property.hpp"
#include "relay_text_sink.hpp"

namespace {

using ordered = nlohmann::ordered_json;

// Header names and values reach the writer as printable ASCII (and tabs).
std::string printable(FuzzedDataProvider& input, std::size_t most) {
    std::string text = input.ConsumeRandomLengthString(most);
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7E)) {
            // Any byte outside tab and 0x20 to 0x7E is folded into that printable range by its
            // remainder modulo 95, so 0x0A becomes 0x2A and 0xFF becomes 0x20 + 65 = 'a'.
            c = static_cast<char>(0x20 + u % 0x5F);
        }
    }
    return text;
}

// A reference encoder for the body, kept apart from the sink's own code so the two can be
// compared.
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make one 24-bit group; a missing second or third byte counts as zero.
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 |
                                    (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out.push_back(kAlphabet[group >> 18]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        // Positions that would only hold those zero bits become '=', so the one byte 0x4D gives
        // indices 19 and 16 and then two pads: "TQ==".
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[group & 63] : '=');
    }
    return out;
}

// No white space outside of strings.
bool is_compact(std::string_view text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash skips the escaped character, so an escaped quote does not end the
            // string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The full 16-bit range is used, so statuses such as 0 or 65535 reach the sink as well.
    const auto status = input.ConsumeIntegral<std::uint16_t>();
    zorvel::HeaderMap headers;
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        std::string name = printable(input, 24);
        headers.emplace(std::move(name), printable(input, 64));
    }
    const bool announced = input.ConsumeBool();
    // The body goes to the sink in slices of this size, and the last slice is shorter: 10 bytes at
    // 4 go as 4, 4 and 2.
    const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::string body = base64(bytes);

    zorvel::AnswerBudget budget(std::size_t{64} << 20, std::size_t{8} << 20);
    auto room = budget.room();
    zorvel::RelayTextSink sink(room);
    // The announced length, when given, is always the true byte count.
    sink.start(status, headers, announced ? std::optional(bytes.size()) : std::nullopt);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        sink.append(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    }
    const std::string text = sink.finish();
    // The text's storage must be counted against the room it was written in.
    PROPERTY(room.held() >= text.capacity(), "storage taken without room");
    PROPERTY(is_compact(text), "white space outside the strings");
    // ordered_json keeps members in the order they were written, so walking them checks the order;
    // plain json would sort the keys.
    const ordered parsed = ordered::parse(text, nullptr, false);
    PROPERTY(!parsed.is_discarded(), "not JSON: %s", text.c_str());
    PROPERTY(parsed.is_object() && parsed.size() == 3, "not an object of three members");
    auto member = parsed.begin();
    PROPERTY(
        member.key() == "status" && (++member).key() == "headers" && (++member).key() == "body",
        "members out of order: %s", text.c_str());
    // The unsigned-number check also refuses a status that was written as a string or as a float.
    PROPERTY(parsed["status"].is_number_unsigned() && parsed["status"] == status,
             "status %u written as %s", static_cast<unsigned>(status),
             parsed["status"].dump().c_str());
    PROPERTY(parsed["headers"].is_object() && parsed["headers"].get<zorvel::HeaderMap>() == headers,
             "the header map changed");
    PROPERTY(parsed["body"] == body, "the body is not its Base64");
    return 0;
}
