/*
 * Chooses German or English from the user's ordered language names and builds each text of the
 * download notice in that language. NoticeTexts holds only the chosen language, and every method
 * branches on it, falling back to English words.
 */
#include "download_notice_texts.hpp"

#include <string_view>

namespace shell::gtk {

namespace {

// "de", "de_AT", "de.UTF-8", "de@euro" … are German; likewise for "en".
bool names_language(std::string_view name, std::string_view language) {
    // The language must be followed by the end or by "_", "." or "@", so "den" and "english" match
    // nothing.
    return name.starts_with(language) &&
           (name.size() == language.size() || name[language.size()] == '_' ||
            name[language.size()] == '.' || name[language.size()] == '@');
}

}  // namespace

NoticeLanguage notice_language(const char* const* language_names) {
    // A null or empty list gives English; the first entry naming either language decides, so
    // "fr_FR", "de", "en" gives German.
    for (const char* const* name = language_names; name && *name; ++name) {
        std::string_view n = *name;
        if (names_language(n, "de")) {
            return NoticeLanguage::german;
        }
        if (names_language(n, "en") || n == "C" || n == "POSIX") {
            return NoticeLanguage::english;
        }
    }
    return NoticeLanguage::english;
}

std::string NoticeTexts::downloaded(const std::string& name) const {
    if (language == NoticeLanguage::german) {
        // The name stands between German low and high double quotation marks.
        return "\u201E" + name + "\u201C heruntergeladen";
    }
    return "Downloaded " + name;
}

std::string NoticeTexts::failed(const std::string& name, const std::string& reason) const {
    std::string head =
        language == NoticeLanguage::german ? "Download fehlgeschlagen: " : "Download failed: ";
    // The reason is used as given, so it should come from reason() with the same language.
    return head + name + " (" + reason + ")";
}

std::string NoticeTexts::reason(FailureKind kind) const {
    const bool german = language == NoticeLanguage::german;
    switch (kind) {
        case FailureKind::network:
            return german ? "Verbindung abgebrochen" : "connection lost";
        case FailureKind::writing:
            return german ? "Datei nicht geschrieben" : "file not written";
        case FailureKind::cancelled:
            return german ? "abgebrochen" : "cancelled";
        case FailureKind::no_free_name:
            return german ? "kein freier Dateiname" : "no free file name";
    }
    // Reached only for a value outside the listed kinds, such as one cast from an integer.
    return german ? "unbekannter Fehler" : "unknown error";
}

std::string NoticeTexts::show_in_folder() const {
    return language == NoticeLanguage::german ? "Im Ordner anzeigen" : "Show in folder";
}

std::string NoticeTexts::close() const {
    // The escape is the German sharp s.
    return language == NoticeLanguage::german ? "Schlie\u00DFen" : "Close";
}

}  // namespace shell::gtk
