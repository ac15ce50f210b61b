#include "path_ops.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace shell::paths {
namespace {

TEST(path_ops, normalize_folds_dots_and_slashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},
        {".", "."},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"a/./b/.", "a/b"},
        {"a/../b", "b"},
        {"a/..", "."},
        {"/..", "/"},
        {"/../a/..", "/"},
        {"../../a", "../../a"},
        {"a/../../b", "../b"},
        {"./a/b/../../..", ".."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalize(in), out) << in;
    }
}

TEST(path_ops, join_restarts_at_an_absolute_part_and_skips_empty_ones) {
    EXPECT_EQ(join({"/a", "b", "../c"}), "/a/c");
    EXPECT_EQ(join({"a", "/b", "c"}), "/b/c");
    EXPECT_EQ(join({"", "a", "", "b/"}), "a/b");
    EXPECT_EQ(join({}), ".");
}

TEST(path_ops, directory_base_and_extension) {
    EXPECT_EQ(directory_name("/a/b/").value(), "/a");
    EXPECT_EQ(directory_name("/a").value(), "/");
    EXPECT_EQ(directory_name("a").value(), ".");
    EXPECT_TRUE(directory_name("/").is_error());

    EXPECT_EQ(base_name("/a/song.mp3", std::nullopt).value(), "song.mp3");
    EXPECT_EQ(base_name("/a/song.mp3", ".mp3").value(), "song");
    EXPECT_EQ(base_name("/a/song.mp3", "mp3").value(), "song");
    EXPECT_EQ(base_name("/a/.mp3", ".mp3").value(), ".mp3");  // never empty
    EXPECT_EQ(base_name("/a/song.mp3", "wav").value(), "song.mp3");
    EXPECT_TRUE(base_name("/", std::nullopt).is_error());
    EXPECT_TRUE(base_name("..", std::nullopt).is_error());

    EXPECT_EQ(extension("a/b.tar.gz").value(), "gz");
    EXPECT_EQ(extension("a.b/c.txt/").value(), "txt");
    for (const char* none : {"a/b", "a/.profile", "a/b.", "a.b/c", "/"}) {
        EXPECT_TRUE(extension(none).is_error()) << none;
    }
    EXPECT_TRUE(is_absolute("/x"));
    EXPECT_FALSE(is_absolute("x/y"));
    EXPECT_FALSE(is_absolute(""));
}

Folders sample() {
    Folders f;
    f.home = "/home/u";
    f.data = "/home/u/.local/share";
    f.config = "/home/u/.config";
    f.cache = "/home/u/.cache";
    f.state = "/home/u/.local/state";
    f.temp = "/tmp";
    f.user = {{"download", "/home/u/Downloads"}};
    f.identifier = "com.example.app";
    return f;
}

TEST(path_ops, base_directories_by_name) {
    const Folders f = sample();
    const std::pair<const char*, const char*> cases[] = {
        {"home", "/home/u"},
        {"data", "/home/u/.local/share"},
        {"local_data", "/home/u/.local/share"},
        {"config", "/home/u/.config"},
        {"cache", "/home/u/.cache"},
        {"state", "/home/u/.local/state"},
        {"temp", "/tmp"},
        {"download", "/home/u/Downloads"},
        {"app_data", "/home/u/.local/share/com.example.app"},
        {"app_local_data", "/home/u/.local/share/com.example.app"},
        {"app_config", "/home/u/.config/com.example.app"},
        {"app_cache", "/home/u/.cache/com.example.app"},
        {"app_log", "/home/u/.local/state/com.example.app/logs"},
    };
    for (const auto& [name, expected] : cases) {
        auto dir = base_directory(name, f);
        ASSERT_TRUE(dir.has_value()) << name << ": " << dir.error().text();
        EXPECT_EQ(dir.value(), expected) << name;
    }
}

TEST(path_ops, missing_and_unknown_directories_are_errors) {
    const Folders f = sample();
    EXPECT_EQ(base_directory("music", f).error().text(),
              "the music directory is not set (user-dirs.dirs)");
    EXPECT_EQ(base_directory("runtime", f).error().text(),
              "the runtime directory is not set (XDG_RUNTIME_DIR)");
    EXPECT_EQ(base_directory("Data", f).error().text(), "unknown directory `Data`");
    EXPECT_EQ(resolve_directory("attic", "x", f).error().text(), "unknown directory `attic`");
}

TEST(path_ops, resolve_directory_joins_below_the_folder) {
    const Folders f = sample();
    EXPECT_EQ(resolve_directory("app_data", "songs/./a.mp3", f).value(),
              "/home/u/.local/share/com.example.app/songs/a.mp3");
    EXPECT_EQ(resolve_directory("download", "", f).value(), "/home/u/Downloads");
}

}  // namespace
}  // namespace shell::paths
