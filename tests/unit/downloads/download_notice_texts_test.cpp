/*
 * Tests how the download notice picks German or English from a list of locale names, and the words
 * each language uses for the finished, failed, show-in-folder and close texts.
 */
#include "download_notice_texts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace shell::gtk {
namespace {

// notice_language takes a null-terminated array of names, so a null is appended before the
// vector's data is passed; an empty list becomes just the terminator.
NoticeLanguage language_of(std::vector<const char*> names) {
    names.push_back(nullptr);
    return notice_language(names.data());
}

TEST(download_notice_texts, the_first_german_or_english_language_decides) {
    using enum NoticeLanguage;
    struct Case {
        std::vector<const char*> names;
        NoticeLanguage language;
    };
    // The first name that is German or English decides, and other languages are skipped; C and
    // POSIX count as English, and an empty list or a null pointer also give English. "de" must be
    // the whole language code, so dev and dz_BT are not German.
    const Case cases[] = {
        {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, german},
        {{"de_AT", "de", "C"}, german},
        {{"de_CH.utf8@euro", "C"}, german},
        {{"de"}, german},
        {{"en_US.UTF-8", "en_US", "en", "C"}, english},
        {{"C"}, english},
        {{"POSIX"}, english},
        {{}, english},
        // Languages the notice does not speak are passed over, as gettext does.
        {{"fr_FR", "fr", "de", "C"}, german},
        {{"fr_FR", "fr", "C"}, english},
        {{"en_GB", "de_DE", "C"}, english},
        // Not German, though they start alike.
        {{"dev", "C"}, english},
        {{"dz_BT", "C"}, english},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_of(c.names), c.language) << (c.names.empty() ? "" : c.names[0]);
    }
    EXPECT_EQ(notice_language(nullptr), english);
}

TEST(download_notice_texts, each_language_has_its_words) {
    const NoticeTexts de{NoticeLanguage::german};
    // German wraps the file name in „ and “ quotes; English uses none.
    EXPECT_EQ(de.downloaded("song.mp3"), "\u201Esong.mp3\u201C heruntergeladen");
    EXPECT_EQ(de.failed("song.mp3", de.reason(FailureKind::network)),
              "Download fehlgeschlagen: song.mp3 (Verbindung abgebrochen)");
    EXPECT_EQ(de.show_in_folder(), "Im Ordner anzeigen");
    EXPECT_EQ(de.close(), "Schlie\u00DFen");

    const NoticeTexts en{NoticeLanguage::english};
    EXPECT_EQ(en.downloaded("song.mp3"), "Downloaded song.mp3");
    EXPECT_EQ(en.failed("song.mp3", en.reason(FailureKind::network)),
              "Download failed: song.mp3 (connection lost)");
    EXPECT_EQ(en.show_in_folder(), "Show in folder");
    EXPECT_EQ(en.close(), "Close");

    // Every failure kind needs a non-empty German reason that differs from its English one.
    for (auto kind : {FailureKind::network, FailureKind::writing, FailureKind::cancelled,
                      FailureKind::no_free_name}) {
        EXPECT_FALSE(de.reason(kind).empty());
        EXPECT_NE(de.reason(kind), en.reason(kind));
    }
}

}  // namespace
}  // namespace shell::gtk
