/*
 * Builds a GdkPixbuf from an Icon's RGBA bytes, which g_bytes_new copies into GBytes.
 */
#include "pixbuf_gtk.hpp"

namespace shell::gtk {

GObjectPtr<GdkPixbuf> pixbuf_of(const Icon& image) {
    // A 2 x 3 image needs exactly 24 bytes; any other count gives an empty pointer.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return {};
    }
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace shell::gtk
