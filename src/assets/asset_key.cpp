/*
 * Builds a lookup key by walking the path between separators and appending "/" plus each kept
 * segment.
 */
#include "asset_key.hpp"

namespace zorvel {

std::string asset_key(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    // Example: "a\./b//c" gives "/a/b/c"; the "<=" runs one more pass after the final separator so
    // the last segment is read.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key.push_back('/');
            key.append(segment);
        }
        start = end + 1;
    }
    if (key.empty()) {
        key.push_back('/');
    }
    return key;
}

}  // namespace zorvel
