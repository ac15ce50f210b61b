#include "profile_gtk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "com.zarnek.zorveltune";

class profile_links : public ::testing::Test {
  protected:
    void SetUp() override {
        GCharPtr made(g_dir_make_tmp("profile-test-XXXXXX", nullptr));
        ASSERT_TRUE(made);
        root_ = made.get();
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string dir(const std::string& name, mode_t mode = 0700) {
        std::string path = root_ + "/" + name;
        fs::create_directories(path);
        chmod(path.c_str(), mode);
        return path;
    }

    std::string root_;
};

std::string link_target(const std::string& link) {
    return fs::read_symlink(link).string();
}

TEST_F(profile_links, a_utf8_folder_is_handed_over_as_it_is) {
    std::string runtime = dir("run");
    auto path =
        webview_path_in(root_ + "/h\xc3\xb6me/data", kId, "data", runtime.c_str(), root_.c_str());
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(path.value(), root_ + "/h\xc3\xb6me/data");
    EXPECT_TRUE(fs::is_empty(runtime));
}

TEST_F(profile_links, a_folder_that_is_not_utf8_is_reached_through_a_link_of_its_own) {
    std::string runtime = dir("run");
    std::string tmp = dir("tmp", 01777);
    std::string one = dir("h\xffome/data");
    std::string other = dir("h\xfeome/data");
    struct Case {
        const char* places;
        const char* runtime;
        std::string folder;
    };
    // Without a usable runtime folder the link goes to a folder of the user's own in `tmp`.
    const std::string own = tmp + "/" + kId + "-" + std::to_string(getuid());
    const std::string not_utf8 = dir("r\xffun");
    const Case cases[] = {
        {"runtime folder", runtime.c_str(), runtime + "/" + kId},
        {"no runtime folder", nullptr, own},
        {"runtime folder not UTF-8", not_utf8.c_str(), own},
    };
    for (const auto& c : cases) {
        auto first = webview_path_in(one, kId, "data", c.runtime, tmp.c_str());
        auto second = webview_path_in(other, kId, "data", c.runtime, tmp.c_str());
        ASSERT_TRUE(first && second) << c.places;
        EXPECT_TRUE(g_utf8_validate(first.value().c_str(), -1, nullptr)) << c.places;
        EXPECT_EQ(fs::path(first.value()).parent_path(), c.folder) << c.places;
        EXPECT_EQ(link_target(first.value()), one) << c.places;
        EXPECT_EQ(link_target(second.value()), other) << c.places;
        EXPECT_NE(first.value(), second.value()) << c.places;
        EXPECT_EQ(fs::status(c.folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << c.places;
        // A later start finds its link again, pointing where it should.
        auto again = webview_path_in(one, kId, "data", c.runtime, tmp.c_str());
        ASSERT_TRUE(again) << c.places;
        EXPECT_EQ(again.value(), first.value()) << c.places;
        EXPECT_EQ(link_target(again.value()), one) << c.places;
    }
}

TEST_F(profile_links, a_link_folder_that_others_could_see_or_redirect_is_refused) {
    std::string tmp = dir("tmp", 01777);
    std::string folder = dir("h\xffome/data");
    const std::string own = tmp + "/" + kId + "-" + std::to_string(getuid());
    struct Case {
        const char* name;
        void (*make)(const std::string& own, const std::string& root);
        bool needs_root;
    };
    const Case cases[] = {
        {"open to everyone",
         [](const std::string& own, const std::string&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0755);
         },
         false},
        {"a link to a private folder elsewhere",
         [](const std::string& own, const std::string& root) {
             fs::create_directory(root + "/elsewhere");
             chmod((root + "/elsewhere").c_str(), 0700);
             fs::create_directory_symlink(root + "/elsewhere", own);
         },
         false},
        {"another user's",
         [](const std::string& own, const std::string&) {
             fs::create_directory(own);
             chmod(own.c_str(), 0700);
             ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needs_root && geteuid() != 0) {
            continue;
        }
        fs::remove_all(own);
        c.make(own, root_);
        auto path = webview_path_in(folder, kId, "data", nullptr, tmp.c_str());
        ASSERT_FALSE(path) << c.name;
        EXPECT_NE(path.error().text().find("cannot be linked for the webview in " + own),
                  std::string::npos)
            << c.name << ": " << path.error().text();
    }
}

}  // namespace
}  // namespace shell::gtk
