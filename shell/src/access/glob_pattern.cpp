#include "shell/access.hpp"

namespace shell {

GlobPattern GlobPattern::compile(std::string_view pattern) {
    GlobPattern glob;
    glob.source_ = std::string(pattern);
    for (char c : pattern) {
        const Kind kind = c == '*' ? Kind::any_run : c == '?' ? Kind::any_byte : Kind::literal;
        auto& pieces = glob.pieces_;
        if (kind == Kind::any_run && !pieces.empty() && pieces.back().kind == Kind::any_run) {
            continue;  // "**" means what "*" means
        }
        if (kind == Kind::literal && !pieces.empty() && pieces.back().kind == Kind::literal) {
            pieces.back().text += c;
            continue;
        }
        pieces.push_back({kind, kind == Kind::literal ? std::string(1, c) : std::string()});
    }
    return glob;
}

// Walks pattern and text together. On a mismatch it lets the last `*` seen swallow one more
// byte and tries again from there; earlier stars never need to be revisited, since the last
// one can absorb anything they could. Time is at most pattern length times text length.
bool GlobPattern::matches(std::string_view text) const {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t piece = 0;
    std::size_t pos = 0;
    std::size_t star_piece = none;
    std::size_t star_pos = 0;
    for (;;) {
        if (piece < pieces_.size()) {
            const Piece& p = pieces_[piece];
            if (p.kind == Kind::any_run) {
                star_piece = piece++;
                star_pos = pos;
                continue;
            }
            if (p.kind == Kind::any_byte && pos < text.size()) {
                ++piece;
                ++pos;
                continue;
            }
            if (p.kind == Kind::literal && text.substr(pos).starts_with(p.text)) {
                ++piece;
                pos += p.text.size();
                continue;
            }
        } else if (pos == text.size()) {
            return true;
        }
        if (star_piece == none || star_pos == text.size()) {
            return false;
        }
        piece = star_piece + 1;
        pos = ++star_pos;
    }
}

}  // namespace shell
