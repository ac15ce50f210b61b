/*
 * Turns a page's suggested download name into one plain, bounded file name, makes the numbered
 * alternatives used when a name is taken, and recognizes the program's hidden part files by their
 * pattern. The functions share no state; plain_file_name feeds numbered_file_name, and the cap of
 * 200 bytes leaves room for the number it appends.
 */
#include "download_names.hpp"

#include <glib.h>

#include <memory>

namespace shell::gtk {

namespace {

constexpr std::size_t max_name_bytes = 200;  // leaves room for " (n)" below NAME_MAX
constexpr std::size_t max_extension_bytes = 16;

struct GFree {
    void operator()(char* p) const { g_free(p); }
};

// Cuts a UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cut_utf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    const char* start = text.c_str();
    // The cut ends at the start of the character that holds byte `bytes`: "aé" cut to 2 bytes
    // keeps "a", since é spans bytes 1 and 2.
    const char* end = g_utf8_find_prev_char(start, start + bytes + 1);
    return std::string(start, end ? end : start);
}

// Control characters, and the separators of lines and paragraphs.
bool breaks_line(gunichar c) {
    GUnicodeType type = g_unichar_type(c);
    return type == G_UNICODE_CONTROL || type == G_UNICODE_LINE_SEPARATOR ||
           type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

}  // namespace

std::string plain_file_name(std::string_view suggested) {
    std::unique_ptr<char, GFree> valid(
        g_utf8_make_valid(suggested.data(), static_cast<gssize>(suggested.size())));
    std::string text = valid.get();
    // Both slash kinds separate components: "a\b/c.txt" keeps "c.txt".
    std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) {
        text.erase(0, slash + 1);
    }
    // Control characters and line breaks become "_", as the webview writes them in the names it
    // suggests itself.
    std::string name;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        if (breaks_line(g_utf8_get_char(p))) {
            name += '_';
            continue;
        }
        name.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    std::unique_ptr<char, GFree> trimmed(g_strstrip(g_strdup(name.c_str())));
    name = trimmed.get();
    // Leading dots and blanks go, so ". .x" becomes "x"; a name of dots only finds no other
    // character and is erased whole.
    name.erase(0, name.find_first_not_of(". "));
    if (name.size() > max_name_bytes) {
        std::size_t dot = name.rfind('.');
        std::string extension;
        // The extension, its dot included, survives only when at most 16 bytes; a 250-byte name
        // ending ".mp3" keeps 196 bytes of stem plus ".mp3".
        if (dot != std::string::npos && name.size() - dot <= max_extension_bytes) {
            extension = name.substr(dot);
        }
        name = cut_utf8(name.substr(0, name.size() - extension.size()),
                        max_name_bytes - extension.size()) +
               extension;
    }
    return name.empty() ? "download" : name;
}

std::string numbered_file_name(const std::string& name, int n) {
    // Zero and negative numbers also give the name unchanged.
    if (n <= 1) {
        return name;
    }
    std::string number = " (" + std::to_string(n) + ")";
    std::size_t dot = name.rfind('.');
    // A leading dot is no extension: ".bashrc" gives ".bashrc (2)"; the last dot counts, so
    // "a.tar.gz" gives "a.tar (2).gz".
    if (dot == std::string::npos || dot == 0) {
        return name + number;
    }
    return name.substr(0, dot) + number + name.substr(dot);
}

bool is_part_file_name(std::string_view name) {
    // The pattern without its NUL and its six X placeholders.
    constexpr std::string_view prefix(part_file_pattern, sizeof part_file_pattern - 1 - 6);
    constexpr std::string_view suffix = ".wkdownload";
    if (!name.starts_with(prefix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    if (name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
    }
    // What remains must be exactly the six random characters.
    if (name.size() != 6) {
        return false;
    }
    for (char c : name) {
        if (!g_ascii_isalnum(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace shell::gtk
