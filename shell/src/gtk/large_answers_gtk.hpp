// Invocation results too big for one script-message reply, which copies its value several times
// over between the processes, each copy into fresh memory. Such a result waits here under a
// one-time random token, and the calling document's page-world bridge half asks for it piece by
// piece: the pieces travel one after the other through every stage at once, and their buffers
// are reused from one piece to the next. A result is dropped once its last piece went out, on
// any wrong request, or when it was not fetched in time. Main thread only.
#pragma once

#include <glib.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gobject_ptr.hpp"
#include "shell/invocation.hpp"

namespace shell::gtk {

class LargeAnswers {
  public:
    // About the size of one piece; a piece ends on a whole UTF-8 character.
    static constexpr std::size_t kPiece = 2u << 20;

    // Long enough for a slow page to fetch every piece; short enough that a result nobody
    // fetches does not stay around.
    static constexpr guint kLifetimeSeconds = 60;

    explicit LargeAnswers(guint lifetime_seconds = kLifetimeSeconds)
        : lifetime_seconds_(lifetime_seconds) {}
    LargeAnswers(const LargeAnswers&) = delete;
    LargeAnswers& operator=(const LargeAnswers&) = delete;
    ~LargeAnswers();

    struct Kept {
        std::string token;
        std::size_t pieces;
        // Set when the text's one long string travels apart: piece 0 is then the JSON text
        // with this marker in the string's place, and the other pieces are the string itself.
        std::string marker;
    };
    // Keeps the JSON text `text` for the document of `origin` in the window `window_label`.
    // Its longest string without escapes, when it is longer than a piece, is sent apart: the
    // page then takes it as it comes instead of joining and parsing it once more. `hold` goes
    // when the text's storage does.
    Kept keep(std::string text, std::string window_label, std::string origin, AnswerHold hold = {});

    // Piece `index` of the text under `token`, once, for the window and origin it was kept
    // for. Anything else (another window or origin, a piece asked for twice) drops the text.
    GBytesPtr piece(std::string_view token, std::size_t index, std::string_view window_label,
                    std::string_view origin);

    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        GBytesPtr text;
        std::string window_label;
        std::string origin;
        std::string skeleton;           // piece 0 when the long string goes apart
        std::size_t string_begin = 0;   // where that string starts in the text
        std::vector<std::size_t> ends;  // where each piece (of the string, if apart) ends
        std::vector<bool> sent;
        std::size_t left = 0;
        guint timeout = 0;
    };
    static gboolean expire(gpointer data);
    void drop(std::map<std::string, Entry, std::less<>>::iterator it);

    guint lifetime_seconds_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace shell::gtk
