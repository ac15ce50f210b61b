// The documents that the invoke bridge vouches for. Each document's isolated bridge half makes a
// random token when the document starts and registers it here with the document's origin and
// frame; the page world's calls carry the token, and a call with a token not found here is
// refused. A window keeps a bounded number: the one used longest ago goes first. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace shell::gtk {

class BridgeDocuments {
  public:
    // Far more documents than one window holds at once, frames included.
    static constexpr std::size_t kLimit = 256;

    struct Document {
        std::string origin;
        bool top_frame = false;
    };

    explicit BridgeDocuments(std::size_t limit = kLimit) : limit_(limit) {}

    // Registers a document under `token`; a token already known keeps its first document.
    void add(std::string token, Document document);
    // The document registered under `token`, now counted as used; nullptr when there is none.
    const Document* find(std::string_view token);
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        Document document;
        std::uint64_t used;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t clock_ = 0;
    std::size_t limit_;
};

}  // namespace shell::gtk
