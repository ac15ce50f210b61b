#include "menu_model.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

MenuItemPtr item(std::string id, MenuItemKind kind = MenuItemKind::normal) {
    auto made = std::make_shared<MenuItem>();
    made->id = std::move(id);
    made->item_kind = kind;
    return made;
}

std::vector<std::string> ids(const MenuContainer& menu) {
    std::vector<std::string> out;
    for (const auto& i : menu.items()) {
        out.push_back(i->id);
    }
    return out;
}

TEST(MenuModel, InsertRemoveAndFindKeepOrder) {
    Menu menu;
    auto a = item("a"), b = item("b"), c = item("c");
    ASSERT_TRUE(menu.insert(0, {a, c}));
    ASSERT_TRUE(menu.insert(1, {b}));
    ASSERT_TRUE(menu.insert(3, {item("d")}));
    EXPECT_EQ(ids(menu), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(menu.insert(5, {item("e")}).is_error());

    ASSERT_TRUE(menu.remove(*b));
    EXPECT_TRUE(menu.remove(*b).is_error());
    EXPECT_EQ(menu.remove_at(0), a);
    EXPECT_EQ(menu.remove_at(2), nullptr);
    EXPECT_EQ(ids(menu), (std::vector<std::string>{"c", "d"}));
}

TEST(MenuModel, FindsThroughSubmenusAndRefusesCycles) {
    Menu bar;
    auto file = item("file", MenuItemKind::submenu);
    auto recent = item("recent", MenuItemKind::submenu);
    auto song = item("song");
    ASSERT_TRUE(recent->insert(0, {song}));
    ASSERT_TRUE(file->insert(0, {recent}));
    ASSERT_TRUE(bar.insert(0, {file}));
    EXPECT_EQ(bar.find("song"), song);
    EXPECT_EQ(bar.find("recent"), recent);
    EXPECT_EQ(bar.find("none"), nullptr);

    // Into itself, or into something it holds: the menu would never end.
    EXPECT_TRUE(file->insert(0, {file}).is_error());
    EXPECT_TRUE(recent->insert(0, {file}).is_error());
    EXPECT_TRUE(recent->insert(0, {song}));  // the same item twice is only shown twice
    EXPECT_EQ(recent->items().size(), 2u);
}

TEST(MenuModel, ParsesAccelerators) {
    struct Case {
        const char* text;
        bool ctrl, shift, alt, super;
        const char* key;
    };
    const Case good[] = {
        {"Ctrl+Shift+S", true, true, false, false, "S"},
        {"control+alt+Delete", true, false, true, false, "Delete"},
        {"SUPER+F5", false, false, false, true, "F5"},
        {"F1", false, false, false, false, "F1"},
        {"Ctrl++", true, false, false, false, "+"},
        {"+", false, false, false, false, "+"},
    };
    for (const auto& c : good) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
        const Accelerator& a = parsed.value();
        EXPECT_EQ(std::tie(a.ctrl, a.shift, a.alt, a.super),
                  std::tie(c.ctrl, c.shift, c.alt, c.super))
            << c.text;
        EXPECT_EQ(a.key, c.key) << c.text;
    }
    const std::pair<const char*, const char*> bad[] = {
        {"", "no key"},
        {"Ctrl+", "no key"},
        {"Ctrl++S", "an empty part"},
        {"+S", "an empty part"},
        {"Hyper+S", "unknown modifier `Hyper`"},
        {"Ctrl+ctrl+S", "given twice"},
    };
    for (const auto& [text, why] : bad) {
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(parsed.is_error()) << text;
        EXPECT_NE(parsed.error().text().find(why), std::string::npos) << parsed.error().text();
    }
}

}  // namespace
}  // namespace shell
