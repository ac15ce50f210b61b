/*
 * Walks a folder recursively and keeps each regular file as a "/"-rooted relative path plus its
 * location on disk. Any error while listing ends the walk and fails the whole call. The files come
 * back sorted by path.
 */
#include "collect_files.hpp"

#include <algorithm>
#include <system_error>

namespace pack_assets {

shell::Result<std::vector<SourceFile>> collect_files(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return shell::Error::from_text("pack-assets: " + folder.string() + " is not a folder");
    }
    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(folder, ec);
    // increment(ec) puts errors into ec instead of throwing, which ends the loop and leads to the
    // error return below.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        std::string relative = it->path().lexically_relative(folder).generic_string();
        files.push_back({"/" + relative, it->path()});
    }
    if (ec) {
        return shell::Error::from_errno("pack-assets: cannot list " + folder.string(), ec.value());
    }
    // Comparing std::string values compares bytes, so "/B" sorts before "/a".
    std::ranges::sort(files, {}, &SourceFile::path);
    return files;
}

}  // namespace pack_assets
