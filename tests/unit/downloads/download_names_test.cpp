/*
 * Tests the download file-name helpers: plain_file_name turns a suggested name into one file name,
 * numbered_file_name numbers a repeated choice, and is_part_file_name recognises the program's own
 * partial-download files.
 */
#include "download_names.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace shell::gtk {
namespace {

TEST(download_names, a_suggestion_becomes_one_plain_file_name) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const Case cases[] = {
        {"song.mp3", "song.mp3"},
        {"../evil.mp3", "evil.mp3"},
        {"a/b\\c.mp3", "c.mp3"},
        {"..", "download"},
        {"", "download"},
        {".hidden.mp3", "hidden.mp3"},
        {". . .x.mp3", "x.mp3"},
        {"  blank.mp3  ", "blank.mp3"},
        // Line breaks and other control characters become "_" each.
        {"line\r\nbreak.mp3", "line__break.mp3"},
        {"cr\ronly.mp3", "cr_only.mp3"},
        {"lf\nonly.mp3", "lf_only.mp3"},
        {"tab\there.mp3", "tab_here.mp3"},
        {"ctl\x01x\x7f.mp3", "ctl_x_.mp3"},
        {"\nlead.mp3", "_lead.mp3"},
        {"para\u2029graph\u2028line.mp3", "para_graph_line.mp3"},
        {"double  blank.mp3", "double  blank.mp3"},
        {"Grüße – ♪.mp3", "Grüße – ♪.mp3"},
        {std::string("bad\xff.mp3"), "bad\uFFFD.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_file_name(c.suggested), c.name) << "suggested: " << c.suggested;
    }
}

TEST(download_names, a_long_name_keeps_its_extension_and_whole_characters) {
    // The name is 220 bytes, with three two-byte characters sitting near the 200-byte limit once
    // the 4-byte extension is kept, so a cut by bytes alone could split one.
    std::string long_name = std::string(150, 'a') + std::string(40, 'o') + "\u00e4\u00e4\u00e4" +
                            std::string(20, 'b') + ".mp3";
    std::string name = plain_file_name(long_name);
    EXPECT_LE(name.size(), 200u);
    EXPECT_TRUE(name.ends_with(".mp3"));
    EXPECT_TRUE(g_utf8_validate(name.c_str(), -1, nullptr));
    // An "extension" too long to be one is cut like the rest.
    std::string no_extension = plain_file_name(std::string(300, 'x') + "." + std::string(40, 'y'));
    EXPECT_EQ(no_extension, std::string(200, 'x'));
}

TEST(download_names, choices_are_numbered_before_the_extension) {
    // Choice 1 is the name unchanged; later choices put " (n)" before the last dot, or at the end
    // when there is no dot.
    EXPECT_EQ(numbered_file_name("song.mp3", 1), "song.mp3");
    EXPECT_EQ(numbered_file_name("song.mp3", 2), "song (2).mp3");
    EXPECT_EQ(numbered_file_name("song", 3), "song (3)");
    EXPECT_EQ(numbered_file_name("a.b.mp3", 10), "a.b (10).mp3");
}

TEST(download_names, only_the_programs_own_hidden_files_are_part_files) {
    // A part file is ".zorvel-download-" followed by exactly six letters or digits and optionally
    // ".wkdownload", nothing more; case matters and the leading dot is required.
    const std::pair<const char*, bool> cases[] = {
        {".zorvel-download-Ab3dE9", true},
        {".zorvel-download-Ab3dE9.wkdownload", true},
        {".zorvel-download-000000", true},
        {".zorvel-download-Ab3dE", false},
        {".zorvel-download-Ab3dE90", false},
        {".zorvel-download-Ab3d-9", false},
        {".zorvel-download-Ab3dE9.part", false},
        {".zorvel-download-Ab3dE9.wkdownload.mp3", false},
        {"zorvel-download-Ab3dE9", false},
        {".Zorvel-download-Ab3dE9", false},
        {"song.mp3", false},
        {"", false},
    };
    for (const auto& [name, part] : cases) {
        EXPECT_EQ(is_part_file_name(name), part) << name;
    }
}

}  // namespace
}  // namespace shell::gtk
