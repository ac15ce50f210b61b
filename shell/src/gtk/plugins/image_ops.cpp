/*
 * Builds Icons in three ways: from raw RGBA pixels, from encoded bytes handed to decode_image, or
 * from a file read fully into memory and then decoded. Each way checks its input first. When a
 * check fails, it returns an error text instead of an image.
 */
#include "image_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/image_codec.hpp"

namespace shell {

namespace {

// Closes the descriptor on every return path. Copying is deleted so the descriptor is closed once.
struct FileCloser {
    explicit FileCloser(int fd) : fd(fd) {}
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    ~FileCloser() { close(fd); }
    int fd;
};

}  // namespace

Result<Icon> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height) {
    if (width == 0 || height == 0) {
        return Error::from_text("image: width and height must be at least 1, got " +
                                std::to_string(width) + " x " + std::to_string(height));
    }
    // The product is taken in 64 bits so it cannot wrap: 2 x 3 needs 24 bytes, and 65536 x 65536
    // needs 17179869184.
    const std::uint64_t expected = std::uint64_t{width} * height * 4;
    if (rgba.size() != expected) {
        return Error::from_text("image: " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels need " + std::to_string(expected) + " RGBA bytes, got " +
                                std::to_string(rgba.size()));
    }
    return Icon{std::move(rgba), width, height};
}

Result<Icon> image_from_bytes(std::span<const std::uint8_t> encoded) {
    // An empty buffer is refused here, before decode_image sees it.
    if (encoded.empty()) {
        return Error::from_text("image: no bytes to decode");
    }
    return decode_image(encoded);
}

Result<Icon> image_from_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Error::from_errno("image: cannot open `" + path + "`", errno);
    }
    const FileCloser closer{fd};
    // A device or a pipe has no end to read to (think of /dev/zero): only files are pictures.
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return Error::from_errno("image: cannot read `" + path + "`", errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Error::from_text("image: `" + path + "` is not a regular file");
    }
    // The buffer is sized from fstat. The loop reads until the buffer is full or the file ends
    // early.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Error::from_errno("image: cannot read `" + path + "`", errno);
        }
        // The file ended before the size fstat gave, and the resize below keeps only the bytes
        // actually read.
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    auto image = image_from_bytes(bytes);
    if (image.is_error()) {
        // The decoder's error text gets the path appended so the caller knows which file failed.
        return Error::from_text(image.error().text() + " (file `" + path + "`)");
    }
    return image;
}

}  // namespace shell
