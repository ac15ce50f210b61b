/*
 * Maps tokens to documents and stamps each entry from a counter that both add and find advance.
 * When the map is full, add first evicts the entry with the smallest stamp.
 */
#include "bridge_documents.hpp"

#include <algorithm>

namespace shell::gtk {

void BridgeDocuments::add(std::string token, Document document) {
    if (entries_.contains(token)) {
        return;
    }
    // Example: with a limit of 2 and stamps 1 and 3, adding a third entry evicts the one stamped
    // 1.
    if (entries_.size() >= limit_ && !entries_.empty()) {
        auto oldest = std::ranges::min_element(entries_, {},
                                               [](const auto& entry) { return entry.second.used; });
        entries_.erase(oldest);
    }
    entries_.emplace(std::move(token), Entry{std::move(document), ++clock_});
}

const BridgeDocuments::Document* BridgeDocuments::find(std::string_view token) {
    auto it = entries_.find(token);
    if (it == entries_.end()) {
        return nullptr;
    }
    it->second.used = ++clock_;
    return &it->second.document;
}

}  // namespace shell::gtk
