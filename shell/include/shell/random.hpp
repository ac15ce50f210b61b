// Secrets drawn from the system's random-number generator, and their text form.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace shell {

// `count` bytes from getrandom; a generator that gives nothing is fatal, with `what` in the
// message ("invoke key"), since a guessable secret is worse than none.
std::vector<unsigned char> random_bytes(std::size_t count, const char* what);

// Lower-case hexadecimal, two digits a byte.
std::string to_hex(std::span<const unsigned char> bytes);

}  // namespace shell
