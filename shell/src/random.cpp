/*
 * Fills buffers from the kernel's getrandom and writes bytes as lowercase hexadecimal.
 * random_bytes keeps calling until all `count` bytes are filled, retrying on interruption and
 * hands any other failure to fail_fast.
 */
#include "shell/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "shell/fail_fast.hpp"

namespace shell {

std::vector<unsigned char> random_bytes(std::size_t count, const char* what) {
    std::vector<unsigned char> bytes(count);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        // A signal that interrupts the call is retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero counts as a failure too, since the loop would otherwise never advance.
        if (n <= 0) {
            fail_fast(std::string("the system's random-number generator gave no ") + what);
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string to_hex(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // The high nibble comes first, so byte 0xA5 becomes "a5".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace shell
