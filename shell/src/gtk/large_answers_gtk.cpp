#include "large_answers_gtk.hpp"

#include <algorithm>
#include <cstring>

#include "shell/random.hpp"

namespace shell::gtk {

namespace {

// Piece ends in [at, last), each moved back off the middle of a UTF-8 sequence.
std::vector<std::size_t> piece_ends(std::string_view text, std::size_t at, std::size_t last) {
    text = text.substr(0, last);
    std::vector<std::size_t> ends;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + LargeAnswers::kPiece);
        while (end < text.size() && end > at + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        ends.push_back(end);
        at = end;
    }
    return ends;
}

struct Span {
    std::size_t begin = 0;  // just after the opening quote
    std::size_t end = 0;    // at the closing quote
};

// The longest string literal without escapes in the JSON text. Outside strings JSON has no
// quotes, so the scan jumps from quote to quote.
Span longest_plain_string(std::string_view text) {
    Span best;
    const char* data = text.data();
    std::size_t at = 0;
    while (at < text.size()) {
        const auto* open = static_cast<const char*>(memchr(data + at, '"', text.size() - at));
        if (!open) {
            break;
        }
        std::size_t begin = static_cast<std::size_t>(open - data) + 1;
        std::size_t from = begin;
        bool escaped = false;
        std::size_t end = text.size();
        while (from < text.size()) {
            const auto* close =
                static_cast<const char*>(memchr(data + from, '"', text.size() - from));
            std::size_t quote = close ? static_cast<std::size_t>(close - data) : text.size();
            const auto* slash = static_cast<const char*>(memchr(data + from, '\\', quote - from));
            if (!slash) {
                end = quote;
                break;
            }
            escaped = true;
            from = static_cast<std::size_t>(slash - data) + 2;  // past the escaped character
        }
        if (end >= text.size()) {
            break;  // not JSON after all
        }
        if (!escaped && end - begin > best.end - best.begin) {
            best = {begin, end};
        }
        at = end + 1;
    }
    return best;
}

// A text and what it keeps alive, as the storage of one GBytes.
struct HeldText {
    std::string text;
    AnswerHold hold;
    const char* data() const { return text.data(); }
    std::size_t size() const { return text.size(); }
};

struct Expiry {
    LargeAnswers* answers;
    std::string token;
};

}  // namespace

LargeAnswers::~LargeAnswers() {
    for (auto& [token, entry] : entries_) {
        g_source_remove(entry.timeout);
    }
}

LargeAnswers::Kept LargeAnswers::keep(std::string text, std::string window_label,
                                      std::string origin, AnswerHold hold) {
    std::string token = to_hex(random_bytes(32, "result token"));
    Entry entry;
    std::string marker;
    Span apart = longest_plain_string(text);
    if (apart.end - apart.begin > kPiece) {
        marker = "shell-long:" + token;
        entry.skeleton.reserve(text.size() - (apart.end - apart.begin) + marker.size());
        entry.skeleton.append(text, 0, apart.begin).append(marker).append(text, apart.end);
        entry.ends.push_back(0);  // the skeleton's place; its text is apart
        auto rest = piece_ends(text, apart.begin, apart.end);
        entry.ends.insert(entry.ends.end(), rest.begin(), rest.end());
        entry.string_begin = apart.begin;
    } else {
        entry.ends = piece_ends(text, 0, text.size());
    }
    entry.sent.assign(entry.ends.size(), false);
    entry.left = entry.ends.size();
    entry.window_label = std::move(window_label);
    entry.origin = std::move(origin);
    entry.text = bytes_taking(HeldText{std::move(text), std::move(hold)});
    entry.timeout = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, lifetime_seconds_, expire,
        std::make_unique<Expiry>(Expiry{this, token}).release(),
        [](gpointer p) { std::unique_ptr<Expiry>(static_cast<Expiry*>(p)); });
    std::size_t pieces = entry.ends.size();
    entries_.emplace(token, std::move(entry));
    return {std::move(token), pieces, std::move(marker)};
}

GBytesPtr LargeAnswers::piece(std::string_view token, std::size_t index,
                              std::string_view window_label, std::string_view origin) {
    auto it = entries_.find(token);
    if (it == entries_.end()) {
        return nullptr;
    }
    Entry& entry = it->second;
    if (entry.window_label != window_label || entry.origin != origin ||
        index >= entry.ends.size() || entry.sent[index]) {
        drop(it);
        return nullptr;
    }
    GBytesPtr piece;
    if (!entry.skeleton.empty() && index == 0) {
        piece.reset(g_bytes_new(entry.skeleton.data(), entry.skeleton.size()));
    } else {
        std::size_t begin = index == 0                              ? 0
                            : !entry.skeleton.empty() && index == 1 ? entry.string_begin
                                                                    : entry.ends[index - 1];
        // A view into the kept text that holds it alive: no copy.
        piece.reset(g_bytes_new_from_bytes(entry.text.get(), begin, entry.ends[index] - begin));
    }
    entry.sent[index] = true;
    if (--entry.left == 0) {
        drop(it);
    }
    return piece;
}

void LargeAnswers::drop(std::map<std::string, Entry, std::less<>>::iterator it) {
    g_source_remove(it->second.timeout);
    entries_.erase(it);
}

gboolean LargeAnswers::expire(gpointer data) {
    auto& expiry = *static_cast<Expiry*>(data);
    // The source ends with this call; the entry must not remove it a second time.
    if (auto it = expiry.answers->entries_.find(expiry.token);
        it != expiry.answers->entries_.end()) {
        expiry.answers->entries_.erase(it);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace shell::gtk
