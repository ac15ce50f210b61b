// Decodes a gzip body while it is read, never producing more than a given number of bytes.
// One decoder per answer; not shared between threads.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "shell/result.hpp"

namespace zorvel {

class GzipDecoder {
  public:
    static shell::Result<GzipDecoder> create();

    // Hands what `in` decodes to over to `out`, piece by piece, at most `room` bytes in all.
    // Yields true when `room` was reached.
    using Output = std::function<void(std::span<const std::uint8_t>)>;
    shell::Result<bool> feed(std::span<const std::uint8_t> in, std::size_t room, const Output& out);
    // After the last byte: an error when the stream stopped inside a gzip member.
    shell::Result<void> finish() const;

  private:
    struct End {
        void operator()(z_stream* stream) const;
    };
    explicit GzipDecoder(std::unique_ptr<z_stream, End> stream) : stream_(std::move(stream)) {}

    // zlib keeps a pointer back to the z_stream, so it lives on the heap and never moves.
    std::unique_ptr<z_stream, End> stream_;
    bool member_open_ = false;
};

}  // namespace zorvel
