/*
 * Checks that asset_key turns any relative or absolute path into a table key. Backslashes become
 * slashes, and empty and "." segments vanish. The result starts with a single "/" and has no
 * trailing slash, and an empty path maps to "/".
 */
#include "asset_key.hpp"

#include <gtest/gtest.h>

namespace zorvel {
namespace {

TEST(AssetKey, NormalisesSeparatorsAndDropsEmptyAndDotSegments) {
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // Only exact "." segments are dropped, so names such as ".hidden" or "..." stay as they are.
    const Case cases[] = {
        {"", "/"},
        {"/", "/"},
        {"//", "/"},
        {".", "/"},
        {"\\", "/"},
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"zorvel-tune/", "/zorvel-tune"},
        {"zorvel-tune//index.html", "/zorvel-tune/index.html"},
        {"assets\\icons\\tune.png", "/assets/icons/tune.png"},
        {"./assets/./zk-zoomhud.js", "/assets/zk-zoomhud.js"},
        // ".." is kept as it is: nothing is resolved, so it cannot climb out of the table.
        {"..", "/.."},
        {"zorvel-tune/../index.html", "/zorvel-tune/../index.html"},
        {"assets/.hidden", "/assets/.hidden"},
        {"...", "/..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset_key(c.path), c.key) << "path \"" << c.path << "\"";
    }
}

}  // namespace
}  // namespace zorvel
