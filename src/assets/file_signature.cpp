/*
 * Recognises a media type from the first bytes of a body. A fixed list of binary signatures is
 * tried in order, each being bytes at an offset with an optional second test, and the first match
 * wins. Only after that is leading white space skipped and the text tested for HTML openers or an
 * XML declaration. The unstripped body is then tested for a shell shebang. Every helper checks
 * bounds itself, so short or empty bodies simply fail to match.
 */
#include "file_signature.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace zorvel {

namespace {

// Bytes at a fixed offset; '?' in `bytes` matches any byte (the size fields of RIFF, ISO media).
// Some formats need a second test further in (`also` at `also_offset`, matched exactly).
struct Signature {
    std::string_view type;
    std::size_t offset;
    std::string_view bytes;
    // Zero together with an empty `also` means there is no second test.
    std::size_t also_offset = 0;
    std::string_view also = {};
};

using namespace std::string_view_literals;

// Order matters because the first match wins. The EPUB entry precedes the plain ZIP one with the
// same first bytes. The QuickTime, AVIF and HEIC brands precede the generic "ftyp" test, which
// takes every other brand, such as "ftypisom", as video/mp4.
constexpr std::array kSignatures = {
    // Executables and other machine formats.
    Signature{"application/x-executable", 0,
              "\x7F"
              "ELF"sv},
    Signature{"application/vnd.microsoft.portable-executable", 0, "MZ"sv},
    Signature{"application/x-mach-binary", 0, "\xFE\xED\xFA\xCE"sv},
    Signature{"application/x-mach-binary", 0, "\xFE\xED\xFA\xCF"sv},
    Signature{"application/x-mach-binary", 0, "\xCE\xFA\xED\xFE"sv},
    Signature{"application/x-mach-binary", 0, "\xCF\xFA\xED\xFE"sv},
    Signature{"application/wasm", 0, "\0asm"sv},
    Signature{"application/vnd.android.dex", 0, "dex\n"sv},
    Signature{"application/vnd.sqlite3", 0, "SQLite format 3\0"sv},
    // Images.
    Signature{"image/png", 0, "\x89PNG\r\n\x1A\n"sv},
    Signature{"image/jpeg", 0, "\xFF\xD8\xFF"sv},
    Signature{"image/gif", 0, "GIF87a"sv},
    Signature{"image/gif", 0, "GIF89a"sv},
    Signature{"image/webp", 0, "RIFF????WEBP"sv},
    Signature{"image/vnd.microsoft.icon", 0, "\0\0\1\0"sv},
    Signature{"image/tiff", 0, "II*\0"sv},
    Signature{"image/tiff", 0, "MM\0*"sv},
    Signature{"image/avif", 4, "ftypavif"sv},
    Signature{"image/heic", 4, "ftypheic"sv},
    Signature{"image/vnd.adobe.photoshop", 0, "8BPS"sv},
    // Video.
    Signature{"video/quicktime", 4, "ftypqt  "sv},
    Signature{"video/mp4", 4, "ftyp"sv},
    Signature{"video/webm", 0, "\x1A\x45\xDF\xA3"sv},
    Signature{"video/x-msvideo", 0, "RIFF????AVI "sv},
    Signature{"video/mpeg", 0, "\0\0\1\xBA"sv},
    Signature{"video/x-flv", 0, "FLV\1"sv},
    // Audio.
    Signature{"audio/mpeg", 0, "ID3"sv},
    Signature{"audio/mpeg", 0, "\xFF\xFB"sv},
    Signature{"audio/mpeg", 0, "\xFF\xF3"sv},
    Signature{"audio/mpeg", 0, "\xFF\xF2"sv},
    Signature{"audio/aac", 0, "\xFF\xF1"sv},
    Signature{"audio/aac", 0, "\xFF\xF9"sv},
    Signature{"audio/ogg", 0, "OggS"sv},
    Signature{"audio/flac", 0, "fLaC"sv},
    Signature{"audio/wav", 0, "RIFF????WAVE"sv},
    Signature{"audio/midi", 0, "MThd"sv},
    // Fonts.
    Signature{"font/woff", 0, "wOFF"sv},
    Signature{"font/woff2", 0, "wOF2"sv},
    Signature{"font/ttf", 0, "\0\1\0\0\0"sv},
    Signature{"font/otf", 0, "OTTO"sv},
    // Documents.
    Signature{"application/pdf", 0, "%PDF-"sv},
    Signature{"application/rtf", 0, "{\\rtf"sv},
    Signature{"application/postscript", 0, "%!PS"sv},
    Signature{"application/x-ole-storage", 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv},
    // An EPUB is a ZIP whose first, stored entry is named "mimetype" and holds its type.
    Signature{"application/epub+zip", 0, "PK\3\4"sv, 30, "mimetypeapplication/epub+zip"sv},
    // Archives.
    Signature{"application/zip", 0, "PK\3\4"sv},
    Signature{"application/zip", 0, "PK\5\6"sv},
    Signature{"application/zip", 0, "PK\7\x08"sv},
    Signature{"application/gzip", 0, "\x1F\x8B\x08"sv},
    Signature{"application/x-bzip2", 0, "BZh"sv},
    Signature{"application/x-xz", 0,
              "\xFD"
              "7zXZ\0"sv},
    Signature{"application/x-7z-compressed", 0, "7z\xBC\xAF\x27\x1C"sv},
    Signature{"application/vnd.rar", 0, "Rar!\x1A\x07"sv},
    Signature{"application/zstd", 0, "\x28\xB5\x2F\xFD"sv},
    Signature{"application/x-tar", 257, "ustar"sv},
};

bool matches_at(std::span<const std::uint8_t> body, std::size_t offset, std::string_view bytes,
                bool wildcard) {
    // Size is tested before subtracting, so an offset past the end cannot wrap; a tar test at 257
    // on a 100-byte body simply fails.
    if (body.size() < offset || body.size() - offset < bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto want = static_cast<std::uint8_t>(bytes[i]);
        // '?' is a wildcard only in the main bytes; `also` is passed with wildcard off, so a '?'
        // there must match literally.
        if (!(wildcard && bytes[i] == '?') && body[offset + i] != want) {
            return false;
        }
    }
    return true;
}

bool matches(std::span<const std::uint8_t> body, const Signature& sig) {
    // For EPUB, the name "mimetype" starts at byte 30, after the fixed ZIP local header, and the
    // stored type must follow it directly.
    return matches_at(body, sig.offset, sig.bytes, true) &&
           (sig.also.empty() || matches_at(body, sig.also_offset, sig.also, false));
}

bool is_space(std::uint8_t c) {
    // The HTML white-space set; vertical tab is not in it.
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool starts_with_nocase(std::span<const std::uint8_t> text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char want, std::uint8_t got) {
        // Only the body byte is upper-cased, because the prefixes are already upper case;
        // non-letters such as "!" and "-" pass through toupper unchanged.
        return std::toupper(static_cast<unsigned char>(got)) == static_cast<unsigned char>(want);
    });
}

// HTML text: after leading white space, one of the tags that open HTML documents (upper case
// here, matched without regard to case), followed by a space or ">".
bool is_html(std::span<const std::uint8_t> text) {
    static constexpr std::array kOpeners = {
        "<!DOCTYPE HTML"sv,
        "<HTML"sv,
        "<HEAD"sv,
        "<SCRIPT"sv,
        "<IFRAME"sv,
        "<H1"sv,
        "<DIV"sv,
        "<FONT"sv,
        "<TABLE"sv,
        "<A"sv,
        "<STYLE"sv,
        "<TITLE"sv,
        "<B"sv,
        "<BODY"sv,
        "<BR"sv,
        "<P"sv,
        "<!--"sv,
    };
    for (std::string_view opener : kOpeners) {
        // The byte after the opener must exist and be a space or ">": "<p>" matches "<P", "<pre>"
        // does not, and a body ending right after "<html" gives false.
        if (starts_with_nocase(text, opener) && text.size() > opener.size()) {
            std::uint8_t next = text[opener.size()];
            if (next == ' ' || next == '>') {
                return true;
            }
        }
    }
    return false;
}

bool is_shell_script(std::span<const std::uint8_t> body) {
    static constexpr std::array kShebangs = {
        "#!/bin/sh"sv,     "#!/bin/bash"sv,       "#!/bin/dash"sv,         "#!/bin/zsh"sv,
        "#!/bin/ksh"sv,    "#!/usr/bin/env sh"sv, "#!/usr/bin/env bash"sv, "#!/usr/bin/env zsh"sv,
        "#!/usr/bin/sh"sv, "#!/usr/bin/bash"sv,
    };
    for (std::string_view shebang : kShebangs) {
        if (matches_at(body, 0, shebang, false)) {
            // A shebang that ends the body counts, as if followed by a newline; "#!/bin/shell"
            // fails "#!/bin/sh" because "e" is not white space.
            std::uint8_t next = body.size() > shebang.size() ? body[shebang.size()] : '\n';
            if (is_space(next)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<std::string_view> sniff_signature(std::span<const std::uint8_t> body) {
    for (const Signature& sig : kSignatures) {
        if (matches(body, sig)) {
            return sig.type;
        }
    }
    std::size_t start = 0;
    // White space is skipped only for the HTML and XML tests; the shebang test below uses the body
    // from its first byte.
    while (start < body.size() && is_space(body[start])) {
        ++start;
    }
    std::span<const std::uint8_t> text = body.subspan(start);
    if (is_html(text)) {
        return "text/html";
    }
    // "<?xml" is matched case-sensitively, unlike the HTML openers.
    if (matches_at(text, 0, "<?xml", false)) {
        return "text/xml";
    }
    if (is_shell_script(body)) {
        return "text/x-shellscript";
    }
    // An empty or unrecognised body ends here, and content_type then falls back to the extension.
    return std::nullopt;
}

}  // namespace zorvel
