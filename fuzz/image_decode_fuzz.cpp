// Pictures from pages: any bytes decode to a picture of sane size or to an error, within the
// harness's time and memory limits (see the OPTIONS in CMakeLists.txt). A picture wider or
// taller than 16384 pixels, or of more than 64 Mi pixels, is refused before its pixels are made.
#include <cstdint>

#include "property.hpp"
#include "shell/image_codec.hpp"

namespace {

constexpr std::uint64_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = std::uint64_t{64} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = shell::decode_image(std::span(data, size));
    if (decoded.is_error()) {
        PROPERTY(decoded.error().text().starts_with("image: "), "an error without its subject: %s",
                 decoded.error().text().c_str());
        return 0;
    }
    const shell::Icon& image = decoded.value();
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    PROPERTY(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
                 width * height <= kMaxPixels,
             "a picture of %llux%llu pixels from %zu bytes", static_cast<unsigned long long>(width),
             static_cast<unsigned long long>(height), size);
    PROPERTY(image.rgba.size() == width * height * 4, "%zu bytes of pixels for %llux%llu",
             image.rgba.size(), static_cast<unsigned long long>(width),
             static_cast<unsigned long long>(height));
    return 0;
}
