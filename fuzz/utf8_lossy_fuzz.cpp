// UTF-8 repair equal to the Encoding Standard's UTF-8 decoder in replacement mode: each
// ill-formed sequence becomes U+FFFD, one for each maximal subpart, as browsers read pages.
// Both entry points, the copying and the in-place one, give the same text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "property.hpp"
#include "utf8_lossy.hpp"

namespace {

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// https://encoding.spec.whatwg.org/#utf-8-decoder with the error mode "replacement": the
// decoder's state, its handler run on every byte and once more at the end of the queue.
std::string whatwg_utf8_decode(std::string_view bytes) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::string out;
    std::uint32_t code_point = 0;
    int bytes_seen = 0;
    int bytes_needed = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned byte = static_cast<unsigned char>(bytes[i]);
        if (bytes_needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                append_utf8(out, byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytes_needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0) {
                    lower = 0xA0;
                }
                if (byte == 0xED) {
                    upper = 0x9F;
                }
                bytes_needed = 2;
                code_point = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0) {
                    lower = 0x90;
                }
                if (byte == 0xF4) {
                    upper = 0x8F;
                }
                bytes_needed = 3;
                code_point = byte & 0x7;
            } else {
                append_utf8(out, kReplacement);
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The byte is not consumed: it is read again as the start of what follows.
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
            lower = 0x80;
            upper = 0xBF;
            append_utf8(out, kReplacement);
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++bytes_seen == bytes_needed) {
            append_utf8(out, code_point);
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
        }
    }
    if (bytes_needed != 0) {
        append_utf8(out, kReplacement);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string repaired = zorvel::utf8_lossy(bytes);
    const std::string expected = whatwg_utf8_decode(bytes);
    PROPERTY(repaired == expected, "%zu bytes repaired to %zu, the Encoding Standard gives %zu",
             size, repaired.size(), expected.size());

    std::vector<std::uint8_t> in_place(data, data + size);
    zorvel::make_utf8_lossy(in_place);
    PROPERTY(std::string_view(reinterpret_cast<const char*>(in_place.data()), in_place.size()) ==
                 repaired,
             "the in-place repair differs for %zu bytes", size);
    return 0;
}
