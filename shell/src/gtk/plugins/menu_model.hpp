// Menus as data. Every view of a menu (a window's menu bar, a tray icon's menu, a pop-up) is
// built from this tree, so that one item can show in several places and stays the same in all.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource_table.hpp"
#include "shell/result.hpp"

namespace shell {

class MenuItem;
using MenuItemPtr = std::shared_ptr<MenuItem>;

// What menus and submenus have in common: an ordered list of items.
class MenuContainer {
  public:
    virtual ~MenuContainer() = default;

    const std::vector<MenuItemPtr>& items() const { return items_; }

    // Puts `items` before the item at `position` (the end when it equals the count). Refuses a
    // position past the end, and a submenu that would come to hold itself.
    Result<void> insert(std::size_t position, const std::vector<MenuItemPtr>& items);
    // Takes out the first occurrence of `item`.
    Result<void> remove(const MenuItem& item);
    // Takes out the item at `position`; nothing when there is none.
    MenuItemPtr remove_at(std::size_t position);
    // The first item with this id, depth first through the submenus.
    MenuItemPtr find(std::string_view id) const;
    // Whether `container` is this one or sits somewhere below it.
    bool holds(const MenuContainer* container) const;

  private:
    std::vector<MenuItemPtr> items_;
};

class Menu final : public Resource, public MenuContainer {
  public:
    static constexpr std::string_view kKind = "menu";
    std::string_view kind() const override { return kKind; }

    std::string id;
};

enum class MenuItemKind { normal, check, submenu, separator };

std::string_view kind_name(MenuItemKind kind);

class MenuItem final : public Resource, public MenuContainer {
  public:
    static constexpr std::string_view kKind = "menu item";
    std::string_view kind() const override { return kKind; }

    MenuItemKind item_kind = MenuItemKind::normal;
    std::string id;
    std::uint32_t rid = 0;  // its handle in the resource table
    std::string text;
    bool enabled = true;
    bool checked = false;  // check items only
    std::optional<std::string> accelerator;
};

// A key with its modifiers, written "Ctrl+Shift+S", "Alt+F4" or "Ctrl++". Modifier names are
// Ctrl (or Control), Shift, Alt and Super, in any case and order; the key comes last.
struct Accelerator {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;  // as written: "S", "F4", "+"
};

Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace shell
