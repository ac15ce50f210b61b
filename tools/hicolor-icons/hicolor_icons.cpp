// hicolor-icons <icon.ico> <icon.png> <name> <folder> <size>...: the program's icon at the given
// sizes of the hicolor icon theme, as <folder>/<n>x<n>/apps/<name>.png. A size that the ICO holds
// as a PNG is that PNG byte for byte, the PNG icon's own size is the PNG icon, and the other sizes
// are made from the PNG icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtk/gobject_ptr.hpp"
#include "ico_directory.hpp"
#include "shell/image_codec.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// These are the eight bytes every PNG file begins with; is_png compares an entry's first bytes
// with them.
constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof png_signature &&
           std::equal(std::begin(png_signature), std::end(png_signature), data.begin());
}

// An empty file is reported as unreadable, just like a file that could not be opened or failed
// partway through the read.
shell::Result<Bytes> read_file(const std::filesystem::path& location) {
    std::ifstream in(location, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad() || bytes.empty()) {
        return shell::Error::from_text("hicolor-icons: cannot read " + location.string());
    }
    return bytes;
}

shell::Result<void> write_file(const std::filesystem::path& location,
                               std::span<const std::uint8_t> bytes) {
    std::error_code error;
    // A failure to create the folders is not returned here; the open that follows fails instead,
    // and the stream check reports it.
    std::filesystem::create_directories(location.parent_path(), error);
    std::ofstream out(location, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush show up in the stream's state.
    out.close();
    if (!out) {
        return shell::Error::from_text("hicolor-icons: cannot write " + location.string());
    }
    return {};
}

shell::Result<Bytes> encode_png(const shell::Icon& image) {
    // The pixbuf wraps image's RGBA bytes without copying them: with alpha, 8 bits a channel, and
    // a stride of 4 bytes a pixel, so 48 px gives 192 bytes a row. No destroy function is passed,
    // so image must outlive the pixbuf.
    auto pixbuf = shell::gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* raw = nullptr;
    // On failure, GErrorPtr takes ownership of raw. Its message goes into the error, or "unknown
    // error" if none was set.
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &raw, nullptr)) {
        shell::gtk::GErrorPtr error(raw);
        return shell::Error::from_text(std::string("hicolor-icons: cannot encode a PNG: ") +
                                       (error ? error->message : "unknown error"));
    }
    // The buffer allocated by GdkPixbuf is copied into Bytes; GCharPtr then frees it.
    shell::gtk::GCharPtr owned(buffer);
    return Bytes(buffer, buffer + size);
}

// The icon of size x size as a PNG file.
shell::Result<Bytes> icon_png(const std::vector<zorvel::IcoEntry>& entries, const Bytes& png,
                              const shell::Icon& picture, std::uint32_t size) {
    // An ICO entry of exactly this size that is stored as a PNG wins and is copied byte for byte.
    // Entries stored as bitmaps are passed over.
    for (const auto& entry : entries) {
        if (entry.width == size && entry.height == size && is_png(entry.data)) {
            return Bytes(entry.data.begin(), entry.data.end());
        }
    }
    // Otherwise, if the PNG file's own size is asked for, the file is written exactly as read, not
    // encoded again.
    if (picture.width == size && picture.height == size) {
        return png;
    }
    // Any other size is scaled from the decoded picture and encoded again; a 256 px picture asked
    // for at 48 is scaled to 48x48.
    return encode_png(SHELL_TRY(shell::scale_image(picture, size, size)));
}

shell::Result<void> run(const std::filesystem::path& ico_path,
                        const std::filesystem::path& png_path, const std::string& name,
                        const std::filesystem::path& folder,
                        const std::vector<std::uint32_t>& sizes) {
    const Bytes ico = SHELL_TRY(read_file(ico_path));
    const Bytes png = SHELL_TRY(read_file(png_path));
    // The directory comes back empty when the bytes are not an ICO file, and the run stops with
    // that error.
    const auto entries = zorvel::read_ico_directory(ico);
    if (!entries) {
        return shell::Error::from_text("hicolor-icons: " + ico_path.string() + " is no icon file");
    }
    // The PNG is decoded once and reused for every size that needs scaling.
    const shell::Icon picture = SHELL_TRY(shell::decode_image(png));
    for (std::uint32_t size : sizes) {
        const std::string side = std::to_string(size);
        // Size 48 with name app goes to folder/48x48/apps/app.png. The first size that fails stops
        // the run; files already written for earlier sizes stay.
        SHELL_TRY(write_file(folder / (side + "x" + side) / "apps" / (name + ".png"),
                             SHELL_TRY(icon_png(*entries, png, picture, size))));
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint32_t> sizes;
    // Sizes start at argv[5], after the four fixed arguments. Text with no number reads as 0 and
    // is refused, as is any size above 1024.
    for (int i = 5; i < argc; ++i) {
        const unsigned long size = std::strtoul(argv[i], nullptr, 10);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "hicolor-icons: %s is no icon size\n", argv[i]);
            return 2;
        }
        sizes.push_back(static_cast<std::uint32_t>(size));
    }
    // Requiring at least one size means argc is at least 6, so argv[1] to argv[4] exist when run
    // reads them.
    if (sizes.empty()) {
        std::fprintf(stderr,
                     "usage: hicolor-icons <icon.ico> <icon.png> <name> <folder> <size>...\n");
        return 2;
    }
    auto done = run(argv[1], argv[2], argv[3], argv[4], sizes);
    if (done.is_error()) {
        // Exit code 2 means bad arguments; 1 means the run itself failed.
        std::fprintf(stderr, "%s\n", done.error().text().c_str());
        return 1;
    }
    return 0;
}
