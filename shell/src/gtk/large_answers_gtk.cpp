#include "large_answers_gtk.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "shell/fail_fast.hpp"

namespace shell::gtk {

namespace {

std::string draw_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail_fast("the system's random-number generator gave no result token");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token.push_back(digits[b >> 4]);
        token.push_back(digits[b & 15]);
    }
    return token;
}

// Piece ends, each moved back off the middle of a UTF-8 sequence.
std::vector<std::size_t> piece_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    std::size_t at = 0;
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
                                      std::string origin) {
    std::string token = draw_token();
    Entry entry;
    entry.ends = piece_ends(text);
    entry.sent.assign(entry.ends.size(), false);
    entry.left = entry.ends.size();
    entry.window_label = std::move(window_label);
    entry.origin = std::move(origin);
    auto owned = std::make_unique<std::string>(std::move(text));
    entry.text.reset(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        owned.get()));
    owned.release();
    entry.timeout = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, lifetime_seconds_, expire,
        std::make_unique<Expiry>(Expiry{this, token}).release(),
        [](gpointer p) { std::unique_ptr<Expiry>(static_cast<Expiry*>(p)); });
    std::size_t pieces = entry.ends.size();
    entries_.emplace(token, std::move(entry));
    return {std::move(token), pieces};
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
    std::size_t begin = index == 0 ? 0 : entry.ends[index - 1];
    // A view into the kept text that holds it alive: no copy.
    GBytesPtr piece(g_bytes_new_from_bytes(entry.text.get(), begin, entry.ends[index] - begin));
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
