#include "image_ops.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "shell/image_codec.hpp"

namespace shell {

Result<Icon> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height) {
    if (width == 0 || height == 0) {
        return Error::from_text("image: width and height must be at least 1, got " +
                                std::to_string(width) + " x " + std::to_string(height));
    }
    const std::uint64_t expected = std::uint64_t{width} * height * 4;
    if (rgba.size() != expected) {
        return Error::from_text("image: " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels need " + std::to_string(expected) + " RGBA bytes, got " +
                                std::to_string(rgba.size()));
    }
    return Icon{std::move(rgba), width, height};
}

Result<Icon> image_from_bytes(std::span<const std::uint8_t> encoded) {
    if (encoded.empty()) {
        return Error::from_text("image: no bytes to decode");
    }
    return decode_image(encoded);
}

Result<Icon> image_from_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Error::from_errno("image: cannot open `" + path + "`", errno);
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Error::from_errno("image: cannot read `" + path + "`", errno);
    }
    auto image = image_from_bytes(bytes);
    if (image.is_error()) {
        return Error::from_text(image.error().text() + " (file `" + path + "`)");
    }
    return image;
}

}  // namespace shell
