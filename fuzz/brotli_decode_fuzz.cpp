// The Brotli record decoder. Any bytes: a result only for one complete stream and nothing after
// it, and then the library's one-shot decoder agrees. The input itself, compressed, comes back
// unchanged, and neither a missing last byte nor a byte too many goes unnoticed.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdint>
#include <vector>

#include "brotli_decode.hpp"
#include "property.hpp"

namespace {

std::vector<std::uint8_t> compress(const std::uint8_t* data, std::size_t size, int quality) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(size));
    std::size_t out_size = out.size();
    // A small window: inputs are small, and the encoder's tables grow with it.
    if (!BrotliEncoderCompress(quality, 16, BROTLI_MODE_GENERIC, size, data, &out_size,
                               out.data())) {
        std::abort();
    }
    out.resize(out_size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (auto decoded = zorvel::brotli_decode(input)) {
        // One byte more room than needed shows whether the library would write more.
        std::vector<std::uint8_t> one_shot(decoded->size() + 1);
        std::size_t one_shot_size = one_shot.size();
        const auto result = BrotliDecoderDecompress(size, data, &one_shot_size, one_shot.data());
        one_shot.resize(one_shot_size);
        PROPERTY(result == BROTLI_DECODER_RESULT_SUCCESS && one_shot == *decoded,
                 "decoded %zu bytes to %zu, the one-shot decoder disagrees", size, decoded->size());
    }

    // Quality 0 to 4 keeps each run quick; the first byte picks one.
    const int quality = size == 0 ? 1 : data[0] % 5;
    std::vector<std::uint8_t> stream = compress(data, size, quality);
    auto round_trip = zorvel::brotli_decode(stream);
    PROPERTY(round_trip && *round_trip == std::vector<std::uint8_t>(data, data + size),
             "%zu bytes compressed at quality %d do not come back", size, quality);

    stream.push_back(0);
    PROPERTY(!zorvel::brotli_decode(stream), "a byte after the stream was accepted");
    stream.resize(stream.size() - 2);
    PROPERTY(!zorvel::brotli_decode(stream), "a stream without its last byte was accepted");
    return 0;
}
