// The relay's gzip decoder, fed the input in pieces of chosen sizes with a chosen output cap,
// gives what zlib's one-shot inflate gives for the same bytes, member by member: the same bytes
// up to the cap, the same errors before it, and an unfinished member noticed at the end.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gzip_decoder.hpp"
#include "property.hpp"

namespace {

struct Outcome {
    std::vector<std::uint8_t> out;
    bool failed = false;      // the stream is damaged
    bool capped = false;      // the cap was reached
    bool unfinished = false;  // the input ended inside a member
};

// Each member in one inflate call over all the rest of the input, into the room left under the
// cap.
Outcome one_shot(const std::uint8_t* data, std::size_t size, std::size_t cap) {
    Outcome o;
    std::size_t at = 0;
    while (at < size) {
        if (o.out.size() >= cap) {
            o.capped = true;
            return o;
        }
        z_stream s{};
        if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) {
            std::abort();
        }
        std::vector<std::uint8_t> room(cap - o.out.size());
        s.next_in = const_cast<Bytef*>(data + at);
        s.avail_in = static_cast<uInt>(size - at);
        s.next_out = room.data();
        s.avail_out = static_cast<uInt>(room.size());
        const int code = inflate(&s, Z_FINISH);
        o.out.insert(o.out.end(), room.data(), s.next_out);
        at = size - s.avail_in;
        const bool full = s.avail_out == 0;
        inflateEnd(&s);
        if (code == Z_STREAM_END) {
            continue;
        }
        // What lies behind the cap is not read: a fault there counts for nothing.
        if (full) {
            o.capped = true;
        } else if (code == Z_BUF_ERROR && at == size) {
            o.unfinished = true;
        } else {
            o.failed = true;
        }
        return o;
    }
    o.capped = o.out.size() >= cap;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    // The first byte picks the cap, the second the size of the pieces.
    const std::size_t cap = std::size_t{1} + data[0] * 97u;
    const std::size_t piece = std::size_t{1} + data[1];
    data += 2;
    size -= 2;

    auto created = zorvel::GzipDecoder::create();
    PROPERTY(!created.is_error(), "no decoder");
    zorvel::GzipDecoder decoder = created.release_value();
    Outcome fed;
    for (std::size_t at = 0; at < size && !fed.failed && !fed.capped; at += piece) {
        auto reached = decoder.feed(std::span(data + at, std::min(piece, size - at)),
                                    cap - fed.out.size(), [&](std::span<const std::uint8_t> out) {
                                        fed.out.insert(fed.out.end(), out.begin(), out.end());
                                    });
        if (reached.is_error()) {
            fed.failed = true;
        } else {
            fed.capped = reached.value();
        }
    }
    if (!fed.failed && !fed.capped) {
        fed.unfinished = decoder.finish().is_error();
    }

    const Outcome expected = one_shot(data, size, cap);
    PROPERTY(fed.out.size() <= cap, "%zu bytes out under a cap of %zu", fed.out.size(), cap);
    PROPERTY(fed.failed == expected.failed, "the decoder %s, zlib %s",
             fed.failed ? "failed" : "did not fail", expected.failed ? "failed" : "did not");
    if (expected.failed) {
        // Both stop at the damage; piecewise feeding may have decoded less before it.
        const std::size_t n = std::min(fed.out.size(), expected.out.size());
        PROPERTY(std::equal(fed.out.begin(), fed.out.begin() + n, expected.out.begin()),
                 "bytes before the damage differ");
        return 0;
    }
    PROPERTY(fed.capped == expected.capped && fed.unfinished == expected.unfinished,
             "capped %d/%d, unfinished %d/%d (decoder/zlib)", fed.capped, expected.capped,
             fed.unfinished, expected.unfinished);
    PROPERTY(fed.out == expected.out, "%zu bytes out, zlib gives %zu", fed.out.size(),
             expected.out.size());
    return 0;
}
