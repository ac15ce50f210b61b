#include "base64.hpp"

#include <array>
#include <cstring>

namespace zorvel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit group, so one table load yields two characters.
struct PairTable {
    std::array<std::uint16_t, 4096> pairs{};
    constexpr PairTable() {
        for (unsigned i = 0; i < 4096; ++i) {
            unsigned char first = static_cast<unsigned char>(kAlphabet[i >> 6]);
            unsigned char second = static_cast<unsigned char>(kAlphabet[i & 63]);
            // Stored so that a native (little-endian) store writes `first` then `second`.
            pairs[i] = static_cast<std::uint16_t>(first | (second << 8));
        }
    }
};

constexpr PairTable kPairs;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pair table assumes little endian");

inline std::uint64_t load_be64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void store_pair(char* out, unsigned group) {
    std::uint16_t pair = kPairs.pairs[group];
    std::memcpy(out, &pair, 2);
}

}  // namespace

void base64_encode(std::span<const std::uint8_t> in, char* out) {
    const std::uint8_t* p = in.data();
    std::size_t left = in.size();
    // 12 input bytes (two 6-byte halves of 8-byte loads) → 16 characters per step; the loads
    // read two bytes past each half, hence the margin.
    while (left >= 14) {
        std::uint64_t a = load_be64(p);
        std::uint64_t b = load_be64(p + 6);
        std::uint64_t words[2] = {a, b};
        for (int h = 0; h < 2; ++h) {
            std::uint64_t v = words[h];
            store_pair(out + 0, static_cast<unsigned>(v >> 52) & 0xFFF);
            store_pair(out + 2, static_cast<unsigned>(v >> 40) & 0xFFF);
            store_pair(out + 4, static_cast<unsigned>(v >> 28) & 0xFFF);
            store_pair(out + 6, static_cast<unsigned>(v >> 16) & 0xFFF);
            out += 8;
        }
        p += 12;
        left -= 12;
    }
    while (left >= 3) {
        unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
        store_pair(out, v >> 12);
        store_pair(out + 2, v & 0xFFF);
        out += 4;
        p += 3;
        left -= 3;
    }
    if (left == 2) {
        unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8);
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = '=';
    } else if (left == 1) {
        unsigned v = unsigned{p[0]} << 16;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = '=';
        out[3] = '=';
    }
}

}  // namespace zorvel
