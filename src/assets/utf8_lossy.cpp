#include "utf8_lossy.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zorvel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Step {
    std::size_t length;  // of the sequence, or of the maximal ill-formed subpart
    bool valid;
};

// The well-formed sequence at the start of `p`, or the ill-formed part to replace.
Step next_step(const unsigned char* p, std::size_t n) {
    unsigned char lead = p[0];
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t trail = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= trail; ++i) {
        if (i >= n || p[i] < low || p[i] > high) {
            return {i, false};
        }
        low = 0x80;
        high = 0xBF;
    }
    return {trail + 1, true};
}

// Whether the eight bytes from `i` on are all there and all ASCII.
bool ascii_word(const unsigned char* p, std::size_t i, std::size_t n) {
    std::uint64_t word = 0;
    if (n - i < sizeof word) {
        return false;
    }
    std::memcpy(&word, p + i, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// Offset of the first ill-formed byte, or `n` when all is valid. Page text is mostly ASCII,
// which is taken eight bytes at a time.
std::size_t valid_prefix(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (ascii_word(p, i, n)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        Step step = next_step(p + i, n - i);
        if (!step.valid) {
            return i;
        }
        i += step.length;
    }
    return n;
}

template <typename Out>
void append_lossy(const unsigned char* p, std::size_t n, Out& out) {
    std::size_t i = 0;
    while (i < n) {
        Step step = next_step(p + i, n - i);
        if (step.valid) {
            out.insert(out.end(), p + i, p + i + step.length);
        } else {
            out.insert(out.end(), kReplacement.begin(), kReplacement.end());
        }
        i += step.length;
    }
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t good = valid_prefix(p, bytes.size());
    std::string out(bytes.substr(0, good));
    append_lossy(p + good, bytes.size() - good, out);
    return out;
}

void make_utf8_lossy(std::vector<std::uint8_t>& bytes) {
    std::size_t good = valid_prefix(bytes.data(), bytes.size());
    if (good == bytes.size()) {
        return;
    }
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(good));
    out.reserve(bytes.size() + 16);
    append_lossy(bytes.data() + good, bytes.size() - good, out);
    bytes = std::move(out);
}

}  // namespace zorvel
