// Images of the image plug-in: made from RGBA pixels, encoded bytes or a file. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "resource_table.hpp"
#include "shell/context.hpp"

namespace shell {

class ImageResource final : public Resource {
  public:
    static constexpr std::string_view kKind = "image";
    explicit ImageResource(Icon image) : image(std::move(image)) {}
    std::string_view kind() const override { return kKind; }

    Icon image;
};

// An image of `width` x `height` RGBA pixels; `rgba` must hold exactly 4 bytes a pixel.
Result<Icon> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height);

// An image decoded from a PNG (or another format the image library reads).
Result<Icon> image_from_bytes(std::span<const std::uint8_t> encoded);

// An image decoded from the file at `path`.
Result<Icon> image_from_file(const std::string& path);

}  // namespace shell
