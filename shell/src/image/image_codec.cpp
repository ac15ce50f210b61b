#include "shell/image_codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.hpp"

namespace shell {

namespace {

using gtk::GErrorPtr;
using gtk::GObjectPtr;

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof png_signature &&
           std::equal(std::begin(png_signature), std::end(png_signature), data.begin());
}

// The image library shows a PNG that breaks off as far as it got; a picture with missing rows
// is no picture here. Walks the chunks up to the closing IEND.
bool png_reaches_its_end(std::span<const std::uint8_t> png) {
    std::size_t at = sizeof png_signature;
    while (png.size() - at >= 12) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - 12) {
            return false;
        }
        if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IEND")) {
            return true;
        }
        at += 12 + length;
    }
    return false;
}

bool within_bounds(std::int64_t width, std::int64_t height) {
    return width >= 0 && height >= 0 && width <= max_image_side && height <= max_image_side &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
               max_image_pixels;
}

Error too_large(std::int64_t width, std::int64_t height) {
    return Error::from_text("image: a picture of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels is too large (at most " +
                            std::to_string(max_image_side) + " pixels a side and " +
                            std::to_string(max_image_pixels) + " pixels in all)");
}

struct DeclaredSize {
    int width = 0;
    int height = 0;
};

// The format modules announce the picture's size as soon as they have read it, and before they
// take memory for its pixels they ask what size to decode to. Asking for 0 x 0 makes them stop
// there with an error; the size is kept so that the refusal, not that error, is reported. (The
// few modules that read a whole file in one go announce it afterwards, and are refused then.)
void refuse_oversized(GdkPixbufLoader* loader, int width, int height, gpointer refused) {
    if (!within_bounds(width, height)) {
        *static_cast<std::optional<DeclaredSize>*>(refused) = DeclaredSize{width, height};
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// Copies a pixbuf into tightly packed RGBA rows, adding an opaque alpha channel where it has none.
Result<Icon> to_icon(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        return Error::from_text("image: decoded picture is not 8-bit RGB");
    }
    GObjectPtr<GdkPixbuf> with_alpha;
    if (!gdk_pixbuf_get_has_alpha(pixbuf)) {
        with_alpha = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
        if (!with_alpha) {
            return Error::from_text("image: cannot add an alpha channel");
        }
        pixbuf = with_alpha.get();
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width < 1 || height < 1 || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
        return Error::from_text("image: decoded picture has no usable pixels");
    }
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Icon icon;
    icon.width = static_cast<std::uint32_t>(width);
    icon.height = static_cast<std::uint32_t>(height);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    icon.rgba.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(icon.rgba.data() + row * static_cast<std::size_t>(y),
                    pixels + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y), row);
    }
    return icon;
}

}  // namespace

Result<Icon> decode_image(std::span<const std::uint8_t> encoded) {
    if (encoded.empty()) {
        return Error::from_text("image: nothing to decode (0 bytes)");
    }
    if (is_png(encoded) && !png_reaches_its_end(encoded)) {
        return Error::from_text("image: PNG of " + std::to_string(encoded.size()) +
                                " bytes breaks off before its end");
    }
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    std::optional<DeclaredSize> refused;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuse_oversized), &refused);
    GError* raw_error = nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), &raw_error);
    GErrorPtr write_error(raw_error);
    raw_error = nullptr;
    // A loader is always closed, also after a failed write, or it complains when finalized.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
    GErrorPtr close_error(raw_error);
    if (refused) {
        return too_large(refused->width, refused->height);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf) {
        const GError* error = write_error ? write_error.get() : close_error.get();
        return Error::from_text("image: cannot decode " + std::to_string(encoded.size()) +
                                " bytes: " + (error ? error->message : "unknown format"));
    }
    return to_icon(pixbuf);
}

Result<Icon> scale_image(const Icon& image, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t max_side = INT_MAX / 4;
    if (image.width < 1 || image.height < 1 || image.width > max_side || image.height > max_side ||
        image.rgba.size() != std::size_t{image.width} * std::size_t{image.height} * 4) {
        return Error::from_text("image: cannot scale a " + size_text(image.width, image.height) +
                                " image of " + std::to_string(image.rgba.size()) + " bytes");
    }
    if (width < 1 || height < 1 || width > max_side || height > max_side) {
        return Error::from_text("image: cannot scale to " + size_text(width, height));
    }
    // The pixbuf borrows the pixels; it never writes to them and is gone before this returns.
    auto source = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
    // Bilinear integrates over each target pixel's area when reducing and weights by alpha.
    auto scaled = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
        source.get(), static_cast<int>(width), static_cast<int>(height), GDK_INTERP_BILINEAR));
    if (!scaled) {
        return Error::from_text("image: out of memory scaling to " + size_text(width, height));
    }
    return to_icon(scaled.get());
}

}  // namespace shell
