/*
 * Keeps the ordered item lists of menus and submenus, and turns accelerator text into modifier
 * flags and a key. Because a MenuItem is itself a MenuContainer, find and holds recurse through
 * every item's own list, so submenus are searched at any depth. insert checks every new item with
 * holds before changing anything, so a refused insert leaves the list as it was. parse_accelerator
 * splits off the key first, then walks the modifier parts from left to right.
 */
#include "menu_model.hpp"

#include <algorithm>
#include <cctype>

namespace shell {

Result<void> MenuContainer::insert(std::size_t position, const std::vector<MenuItemPtr>& items) {
    // A position equal to the count appends: with 3 items, position 3 goes at the end and 4 is
    // refused.
    if (position > items_.size()) {
        return Error::from_text("position " + std::to_string(position) +
                                " is past the end of a menu of " + std::to_string(items_.size()) +
                                " items");
    }
    // Every item is checked before any is inserted, so one bad item fails the whole call and
    // nothing changes.
    for (const auto& item : items) {
        // A submenu inside itself would make the menu endless.
        if (item->holds(this)) {
            return Error::from_text("submenu `" + item->id + "` cannot be put inside itself");
        }
    }
    // Items are shared pointers, so one item can sit in several containers, or twice in this one,
    // since nothing here refuses duplicates.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                  items.end());
    return {};
}

Result<void> MenuContainer::remove(const MenuItem& item) {
    // Matched by address, not by id, so another item with the same id is never taken out.
    auto found =
        std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &item; });
    if (found == items_.end()) {
        return Error::from_text("item `" + item.id + "` is not in this menu");
    }
    items_.erase(found);
    return {};
}

MenuItemPtr MenuContainer::remove_at(std::size_t position) {
    // An out-of-range position gives null rather than an error.
    if (position >= items_.size()) {
        return nullptr;
    }
    // The pointer is copied before the erase so the item outlives it even when this list was its
    // last owner.
    MenuItemPtr item = items_[position];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    return item;
}

MenuItemPtr MenuContainer::find(std::string_view id) const {
    // Each item is checked before its children. With [A holding "x", B with id "x"], find("x")
    // returns A's child, not B.
    for (const auto& item : items_) {
        if (item->id == id) {
            return item;
        }
        if (auto below = item->find(id)) {
            return below;
        }
    }
    return nullptr;
}

// The recursion ends because insert never lets a container come to hold itself.
bool MenuContainer::holds(const MenuContainer* container) const {
    if (container == this) {
        return true;
    }
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& item) { return item->holds(container); });
}

std::string_view kind_name(MenuItemKind kind) {
    switch (kind) {
        case MenuItemKind::normal:
            return "normal";
        case MenuItemKind::check:
            return "check";
        case MenuItemKind::submenu:
            return "submenu";
        case MenuItemKind::separator:
            return "separator";
    }
    // Reached only for a value outside the four enumerators.
    return "normal";
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps std::tolower from being given a negative value.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    auto invalid = [&](std::string_view why) {
        return Error::from_text("invalid accelerator `" + std::string(text) +
                                "`: " + std::string(why));
    };
    // The key is the last part; a plus at the very end after another is the plus key itself.
    std::string_view modifiers;
    Accelerator accelerator;
    // "Ctrl++" gives key "+" and modifiers "Ctrl+"; a lone "+" gives key "+" and no modifiers.
    if (text == "+" || text.ends_with("++")) {
        accelerator.key = "+";
        modifiers = text.substr(0, text.size() - 1);
    } else {
        // "Ctrl+Shift+S" gives key "S" and modifiers "Ctrl+Shift+"; with no plus, as in "F4", all
        // of the text is the key.
        auto at = text.rfind('+');
        std::size_t key_start = at == std::string_view::npos ? 0 : at + 1;
        accelerator.key = std::string(text.substr(key_start));
        modifiers = text.substr(0, key_start);
    }
    // "Ctrl+" ends in a single plus, so its key is empty.
    if (accelerator.key.empty()) {
        return invalid("no key");
    }
    // Modifiers are empty or end in a plus here, so find always succeeds and remove_prefix stays
    // in range.
    while (!modifiers.empty()) {
        auto plus = modifiers.find('+');
        std::string_view part = modifiers.substr(0, plus);
        // "Ctrl++S" has modifiers "Ctrl++", whose second part is empty.
        if (part.empty()) {
            return invalid("an empty part");
        }
        std::string name = lower(part);
        bool* flag = name == "ctrl" || name == "control" ? &accelerator.ctrl
                     : name == "shift"                   ? &accelerator.shift
                     : name == "alt"                     ? &accelerator.alt
                     : name == "super"                   ? &accelerator.super
                                                         : nullptr;
        if (!flag) {
            return invalid("unknown modifier `" + std::string(part) + "`");
        }
        // "Ctrl+Control+S" sets the same flag twice and is refused.
        if (*flag) {
            return invalid("modifier `" + std::string(part) + "` given twice");
        }
        *flag = true;
        modifiers.remove_prefix(plus + 1);
    }
    return accelerator;
}

}  // namespace shell
