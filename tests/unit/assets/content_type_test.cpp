/*
 * Checks content_type, which picks a MIME type from a file's first bytes and, failing that, from
 * its path's extension. Known binary signatures and leading HTML, XML or shell-script text decide
 * first. A path ending in ".svg" skips that step. Otherwise a case-sensitive extension table
 * applies. Anything not in the table, including a path with no extension, comes out as
 * "text/html".
 */
#include "content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorvel {
namespace {

using namespace std::string_literals;

// Views the string's bytes as the span content_type expects. std::string is used so that bodies
// can contain NUL bytes.
std::string_view type_of(std::string_view path, const std::string& body) {
    return content_type(path, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
}

struct Case {
    std::string_view path;
    std::string body;
    std::string_view type;
};

void expect_all(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(type_of(c.path, c.body), c.type)
            << "path \"" << c.path << "\", body starting \"" << c.body.substr(0, 16) << "\"";
    }
}

// The body's signature wins over the extension, whatever the path says.
TEST(ContentType, SignatureDecidesBeforeTheExtension) {
    // Bodies with zero bytes use the s literal so the std::string keeps them; a plain literal
    // would end at the first NUL. The RIFF and ftyp rows show that the bytes after the container
    // tag choose between image, audio and video types. A zip with "mimetype" at offset 30 (4 + 26)
    // is typed as epub.
    expect_all({
        {"a.txt", "\x89PNG\r\n\x1A\n rest", "image/png"},
        {"assets/missing.png", "<!doctype html><title>x</title>", "text/html"},
        {"a.js", "\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"a", "GIF87a....", "image/gif"},
        {"a", "GIF89a....", "image/gif"},
        {"a", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"a", "RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
        {"a",
         "RIFF\x10\0\0\0"
         "AVI LIST"s,
         "video/x-msvideo"},
        {"a.ico", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
        {"a", "wOFF\0\1\0\0"s, "font/woff"},
        {"a", "wOF2\0\1\0\0"s, "font/woff2"},
        {"a", "\0\1\0\0\0\x10"s, "font/ttf"},
        {"a", "OTTO\0\x10"s, "font/otf"},
        {"a", "%PDF-1.7\n", "application/pdf"},
        {"a", "PK\3\4\x14\0"s, "application/zip"},
        {"a", "PK\3\4" + std::string(26, '\0') + "mimetypeapplication/epub+zip",
         "application/epub+zip"},
        {"a", "\x1F\x8B\x08\0"s, "application/gzip"},
        {"a", "ID3\4\0", "audio/mpeg"},
        {"a", "\xFF\xFB\x90\x64", "audio/mpeg"},
        {"a",
         "\0\0\0\x20"
         "ftypisom"s,
         "video/mp4"},
        {"a.mp4",
         "\0\0\0\x20"
         "ftypavif"s,
         "image/avif"},
        {"a", "\x1A\x45\xDF\xA3\x9F", "video/webm"},
        {"a", "OggS\0\2"s, "audio/ogg"},
        {"a",
         "\x7F"
         "ELF\2\1\1",
         "application/x-executable"},
        {"a", "MZ\x90\0"s, "application/vnd.microsoft.portable-executable"},
        {"a",
         std::string(257, '\0') + "ustar\0"
                                  "00"s,
         "application/x-tar"},
    });
}

TEST(ContentType, RecognisesHtmlXmlAndShellText) {
    // Leading whitespace is skipped before markup is tested, and tag names match in any case. A
    // tag must end at ">" or a space, so "<htmlx>" and a bare "<a" fall back to the extension.
    // "MZ" alone is enough for the executable type, while "M" is not.
    expect_all({
        {"a.json", "<!DOCTYPE html>\n<html>", "text/html"},
        {"a.json", " \r\n\t<html lang=\"de\">", "text/html"},
        {"a.js", "<HTML>", "text/html"},
        {"a.js", "<!-- note -->", "text/html"},
        {"a.js", "<p>text</p>", "text/html"},
        {"a.json", "<?xml version=\"1.0\"?><a/>", "text/xml"},
        {"a.txt", "#!/bin/sh\necho hi\n", "text/x-shellscript"},
        {"a.js", "#!/usr/bin/env bash\n", "text/x-shellscript"},
        // Near misses go to the extension table.
        {"a.js", "#!/usr/bin/env node\n", "text/javascript"},
        {"a.js", "<htmlx>", "text/javascript"},
        {"a.js", "<a", "text/javascript"},
        {"a.json", "{\"html\": \"<html>\"}", "application/json"},
        {"a.txt", "MZ", "application/vnd.microsoft.portable-executable"},
        {"a.txt", "M", "text/plain"},
    });
}

// An SVG is XML text; its path keeps the signatures out.
TEST(ContentType, SvgPathsSkipTheSignatures) {
    // Even a PNG signature is ignored under ".svg". ".svgz" gets no such treatment, so its XML
    // body reads as text/xml.
    expect_all({
        {"assets/logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
        {"assets/logo.svg", "\x89PNG\r\n\x1A\n", "image/svg+xml"},
        {"assets/logo.svgz", "<?xml version=\"1.0\"?>", "text/xml"},
    });
}

// These bodies match no signature, so only the extension matters, and several stylesheet dialects
// all map to text/css. A dot inside a directory name, as in "a.b/c", gives no extension.
TEST(ContentType, ExtensionTableForUnsignedBodies) {
    expect_all({
        {"a.css", "body{}", "text/css"},
        {"a.less", "x", "text/css"},
        {"a.sass", "x", "text/css"},
        {"a.styl", "x", "text/css"},
        {"a.csv", "a,b", "text/csv"},
        {"a.html", "plain words", "text/html"},
        {"favicon.ico", "x", "image/vnd.microsoft.icon"},
        {"assets/zk-zoomhud.js", "(() => {})();", "text/javascript"},
        {"a.mjs", "export {}", "text/javascript"},
        {"assets/zorvel-prices.json", "{\"date\":\"x\"}", "application/json"},
        {"a.jsonld", "{}", "application/ld+json"},
        {"a.mp4", "x", "video/mp4"},
        {"a.bin", "x", "application/octet-stream"},
        {"a.rtf", "x", "application/rtf"},
        {"a.svg", "x", "image/svg+xml"},
        {"notes.txt", "x", "text/plain"},
        // Anything else, and a path without ".", is "text/html".
        {"zorvel-tune/manifest.webmanifest", "{\"name\":\"x\"}", "text/html"},
        {"zorvel-tune", "{}", "text/html"},
        {"archive.tar.gz", "x", "text/html"},
        {"A.JS", "x", "text/html"},
        {"a.b/c", "x", "text/html"},
        {"a.", "x", "text/html"},
        {"", "", "text/html"},
    });
}

}  // namespace
}  // namespace zorvel
