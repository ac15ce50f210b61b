// Percent decoding of a request path, equal to the URL Standard's percent-decode: "%" and two
// hexadecimal digits become that byte; every other byte, a lone "%" included, stays.
#include <cstdint>
#include <string>
#include <string_view>

#include "percent_decode.hpp"
#include "property.hpp"

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hex(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// https://url.spec.whatwg.org/#percent-decode, step by step.
std::string whatwg_percent_decode(std::string_view input) {
    std::string output;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char byte = input[i];
        if (byte != '%') {
            output.push_back(byte);
        } else if (input.size() - i < 3 || !is_hex(input[i + 1]) || !is_hex(input[i + 2])) {
            output.push_back(byte);
        } else {
            output.push_back(static_cast<char>(hex(input[i + 1]) * 16 + hex(input[i + 2])));
            i += 2;
        }
    }
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string decoded = zorvel::percent_decode(input);
    PROPERTY(decoded == whatwg_percent_decode(input), "differs from the URL Standard for %zu bytes",
             size);
    PROPERTY(decoded.size() <= input.size(), "decoding grew %zu bytes to %zu", size,
             decoded.size());
    return 0;
}
