#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace pack_assets {

struct SourceFile {
    std::string path;  // "/" + path relative to the folder, "/" separators
    std::filesystem::path location;
};

// Every regular file below `folder` (directory links are not followed), sorted by path in byte
// order, which is the order the table's binary search expects.
shell::Result<std::vector<SourceFile>> collect_files(const std::filesystem::path& folder);

}  // namespace pack_assets
