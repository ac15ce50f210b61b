#include "shell/fail_fast.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace shell {

void fail_fast(std::string_view message) noexcept {
    // One write, so reports from two threads do not interleave; then abort without unwinding.
    std::string report = "fatal error: ";
    report.append(message);
    report.push_back('\n');
    const char* p = report.data();
    std::size_t left = report.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) {
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    std::abort();
}

}  // namespace shell
