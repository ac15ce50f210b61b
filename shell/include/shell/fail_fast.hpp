// The one way out on a fatal error, from any thread: the message goes to standard error, then the
// process ends at once, abnormally. No handler, no unwinding, no destructor, no exit code of ours.
#pragma once

#include <string_view>

namespace shell {

[[noreturn]] void fail_fast(std::string_view message) noexcept;

}  // namespace shell
