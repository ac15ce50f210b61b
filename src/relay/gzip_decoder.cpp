#include "gzip_decoder.hpp"

#include <algorithm>
#include <string>

namespace zorvel {

namespace {

shell::Error zlib_error(const z_stream& stream, int code) {
    std::string why = stream.msg != nullptr ? stream.msg : ("zlib error " + std::to_string(code));
    return shell::Error::from_text("error decoding the gzip body: " + why);
}

}  // namespace

void GzipDecoder::End::operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
}

shell::Result<GzipDecoder> GzipDecoder::create() {
    auto raw = std::make_unique<z_stream>();
    // 16 + MAX_WBITS: gzip framing only.
    int code = inflateInit2(raw.get(), 16 + MAX_WBITS);
    if (code != Z_OK) {
        return zlib_error(*raw, code);
    }
    return GzipDecoder(std::unique_ptr<z_stream, End>(raw.release()));
}

shell::Result<bool> GzipDecoder::feed(std::span<const std::uint8_t> in, std::size_t room,
                                      const Output& out) {
    z_stream& s = *stream_;
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    std::uint8_t chunk[64 * 1024];
    std::size_t given = 0;
    while (s.avail_in > 0) {
        if (given >= room) {
            return true;
        }
        if (!member_open_) {
            // A body may hold several gzip members one after the other.
            inflateReset(&s);
            member_open_ = true;
        }
        s.next_out = chunk;
        s.avail_out = static_cast<uInt>(std::min(sizeof chunk, room - given));
        int code = inflate(&s, Z_NO_FLUSH);
        auto produced = static_cast<std::size_t>(s.next_out - chunk);
        if (produced > 0) {
            out(std::span<const std::uint8_t>(chunk, produced));
            given += produced;
        }
        if (code == Z_STREAM_END) {
            member_open_ = false;
        } else if (given >= room) {
            // What comes after the cap is not read, so a fault there (the member's checksum
            // just behind it) is none, however the body was cut into pieces.
            return true;
        } else if (code != Z_OK && code != Z_BUF_ERROR) {
            return zlib_error(s, code);
        }
    }
    return given >= room;
}

shell::Result<void> GzipDecoder::finish() const {
    if (member_open_) {
        return shell::Error::from_text("error decoding the gzip body: the stream ended early");
    }
    return {};
}

}  // namespace zorvel
