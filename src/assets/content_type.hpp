#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvel {

// The Content-Type of a served body: a file signature decides first (not for ".svg" paths, and
// not when it says "text/plain"), otherwise the text after the path's last "." does; an
// extension the table does not know gives "text/html". `path` is the requested path, not the
// key that found the record.
std::string_view content_type(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace zorvel
