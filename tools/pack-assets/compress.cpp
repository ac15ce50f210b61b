/*
 * Compresses a whole buffer into one Brotli stream in a single call. It writes into a vector sized
 * for the worst case, then cuts the vector to the length actually written.
 */
#include "compress.hpp"

#include <brotli/encode.h>

#include <string>

namespace pack_assets {

shell::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes) {
    // A bound of 0 means the input is too large for the encoder's worst-case size to be computed.
    std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
    if (capacity == 0) {
        return shell::Error::from_text("pack-assets: file of " + std::to_string(bytes.size()) +
                                       " bytes is too large to compress");
    }
    std::vector<std::uint8_t> out(capacity);
    // size goes in as the room available in out and comes back as the number of bytes written.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), bytes.data(), &size, out.data())) {
        return shell::Error::from_text("pack-assets: compressing " + std::to_string(bytes.size()) +
                                       " bytes failed");
    }
    out.resize(size);
    return out;
}

}  // namespace pack_assets
