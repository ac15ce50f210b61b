// The words of the download notice, in the user's language: German where the user's languages
// put German before English, English otherwise. Pure functions, callable from any thread.
#pragma once

#include <string>

namespace shell::gtk {

enum class NoticeLanguage { english, german };

// The language of the notice for a list of language names as g_get_language_names() gives
// them, most wanted first ("de_DE.UTF-8", "de_DE", "de", "C"): the first German or English
// name decides; "C" and "POSIX" count as English.
NoticeLanguage notice_language(const char* const* language_names);

// Why a download failed, in words the notice can show.
enum class FailureKind {
    network,    // the transfer broke off
    writing,    // the file could not be written
    cancelled,  // stopped before the end
    no_free_name,
};

struct NoticeTexts {
    NoticeLanguage language;

    std::string downloaded(const std::string& name) const;
    // `reason` is already in the notice's language.
    std::string failed(const std::string& name, const std::string& reason) const;
    std::string reason(FailureKind kind) const;
    std::string show_in_folder() const;
    std::string close() const;
};

}  // namespace shell::gtk
