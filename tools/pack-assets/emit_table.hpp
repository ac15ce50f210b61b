#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pack_assets {

struct PackedFile {
    std::string path;
    std::vector<std::uint8_t> stream;
    std::size_t size = 0;  // of the file
};

// The C++ source of one table: the function `zorvel::<function>()` returning the records in the
// given order. The bytes are written as string literals, which compilers read far faster than
// brace lists of numbers.
std::string emit_table(std::string_view function, const std::vector<PackedFile>& files);

}  // namespace pack_assets
