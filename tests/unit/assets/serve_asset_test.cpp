/*
 * Checks serve_asset, which answers a request URI from an asset table. The path after the given
 * origin loses its query and fragment, is percent-decoded and becomes a key. That key is tried as
 * is, then with ".html" and with "/index.html" added. If none of these decodes, the start page
 * "/index.html" is sent with status 200. Every response carries the given origin in
 * Access-Control-Allow-Origin. The content type comes from the requested path and the served body.
 * Only a start page that cannot be served gives 500.
 */
#include "serve_asset.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "asset_table.hpp"
#include "empty_site_table.hpp"
#include "fixture_site_table.hpp"
#include "test_table.hpp"

namespace zorvel {
namespace {

using testing::bytes_of;
using testing::compress;
using testing::TestTable;
using testing::text_of;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The app's origin is both the prefix a request URI must carry for its path to be used and the
// value echoed in the CORS header.
constexpr std::string_view kOrigin = "zorvel://app.localhost";

// Reads the expected body straight from the fixture folder, so each case is checked against the
// source file rather than against the table.
std::string fixture_file(std::string_view path) {
    std::ifstream in(std::filesystem::path(FIXTURE_SITE) / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both headers, in this order, as a successful response sends them. The 500 response carries only
// the first.
Headers ok_headers(std::string_view type) {
    return {{"Access-Control-Allow-Origin", std::string(kOrigin)},
            {"Content-Type", std::string(type)}};
}

TEST(ServeAsset, ServesRecordsThroughTheFallbacks) {
    struct Case {
        std::string_view uri;
        std::string_view file;  // fixture file whose bytes are the body
        std::string_view type;
    };
    const std::string start = "index.html";
    const std::string generator = "zorvel-tune/index.html";
    // Query strings and fragments are cut even when a fragment holds "?" or a query holds an
    // escape. An escaped "/" in the path is decoded before the key is built, so it splits
    // segments. Keys keep ".." unresolved, so the ".." case finds no record.
    const Case cases[] = {
        {"zorvel://app.localhost", start, "text/html"},
        {"zorvel://app.localhost/", start, "text/html"},
        {"zorvel://app.localhost/index.html", start, "text/html"},
        {"zorvel://app.localhost//", start, "text/html"},
        {"zorvel://app.localhost/?from=start#top", start, "text/html"},
        // "/index.html" and ".html" fallbacks reach the generator page.
        {"zorvel://app.localhost/zorvel-tune/", generator, "text/html"},
        {"zorvel://app.localhost/zorvel-tune", generator, "text/html"},
        {"zorvel://app.localhost/zorvel-tune/index", generator, "text/html"},
        {"zorvel://app.localhost/zorvel-tune/index.html/", generator, "text/html"},
        {"zorvel://app.localhost/zorvel-tune/index.html?key=1&x=%2F#frag?x", generator,
         "text/html"},
        {"zorvel://app.localhost/zorvel-tune/index.html#a?b", generator, "text/html"},
        {"zorvel://app.localhost/zorvel-tune//index.html", generator, "text/html"},
        {"zorvel://app.localhost//zorvel-tune/./index.html", generator, "text/html"},
        {"zorvel://app.localhost/zorvel-tune%2Findex.html", generator, "text/html"},
        // Percent-escapes are decoded before the lookup.
        {"zorvel://app.localhost/assets/zk%2Dzoomhud.js", "assets/zk-zoomhud.js",
         "text/javascript"},
        {"zorvel://app.localhost/assets/zk%2dzoomhud.js?v=2", "assets/zk-zoomhud.js",
         "text/javascript"},
        {"zorvel://app.localhost/assets/gr%C3%BC%C3%9Fe%20datei.bin",
         "assets/gr\xC3\xBC\xC3\x9F"
         "e datei.bin",
         "application/octet-stream"},
        {"zorvel://app.localhost/assets/zorvel-prices.json", "assets/zorvel-prices.json",
         "application/json"},
        {"zorvel://app.localhost/assets/dot.png", "assets/dot.png", "image/png"},
        {"zorvel://app.localhost/assets\\dot.png", "assets/dot.png", "image/png"},
        {"zorvel://app.localhost/assets/empty.txt", "assets/empty.txt", "text/plain"},
        // The manifest's extension is not in the table.
        {"zorvel://app.localhost/zorvel-tune/manifest.webmanifest",
         "zorvel-tune/manifest.webmanifest", "text/html"},
        // No record: the start page, 200, typed by its signature.
        {"zorvel://app.localhost/assets/missing.png", start, "text/html"},
        {"zorvel://app.localhost/Index.html", start, "text/html"},
        {"zorvel://app.localhost/zorvel-tune/../assets/dot.png", start, "text/html"},
        {"zorvel://app.localhost/%zz", start, "text/html"},
        // Another origin's address has the empty path.
        {"http://other.localhost/assets/dot.png", start, "text/html"},
        {"", start, "text/html"},
    };
    AssetTable table(fixture_site_table());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("uri \"") + std::string(c.uri) + "\"");
        shell::AssetResponse response = serve_asset(table, c.uri, kOrigin);
        // Falling back to the start page is still a 200.
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.headers, ok_headers(c.type));
        // Comparing with the raw fixture bytes also shows that files already valid as UTF-8 pass
        // through unchanged.
        EXPECT_EQ(text_of(response.body), fixture_file(c.file));
    }
}

TEST(ServeAsset, PathsAreCaseSensitive) {
    // The two keys differ only in case. "Index.html" is found exactly, while "INDEX.HTML" has no
    // record and falls back to the lowercase start page.
    TestTable t(
        {{"/Index.html", compress("<p>upper</p>")}, {"/index.html", compress("<p>lower</p>")}});
    EXPECT_EQ(text_of(serve_asset(t.table(), "x://a/Index.html", "x://a").body), "<p>upper</p>");
    EXPECT_EQ(text_of(serve_asset(t.table(), "x://a/INDEX.HTML", "x://a").body), "<p>lower</p>");
}

TEST(ServeAsset, UndecodableRecordFallsThroughToTheNextTry) {
    // Broken records for the path itself and for its ".html" form must not stop the search, so
    // "/zorvel-tune/index.html" still answers. A broken record with no other candidate ends at the
    // start page.
    TestTable t({{"/index.html", compress("<p>start</p>")},
                 {"/zorvel-tune", bytes_of("not a brotli stream")},
                 {"/zorvel-tune.html", bytes_of("\xFF\xFF broken too")},
                 {"/zorvel-tune/index.html", compress("<p>generator</p>")},
                 {"/broken", bytes_of("\xFF\xFF\xFF\xFF not brotli")}});
    shell::AssetResponse response =
        serve_asset(t.table(), "zorvel://app.localhost/zorvel-tune", kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), "<p>generator</p>");
    EXPECT_EQ(text_of(serve_asset(t.table(), "zorvel://app.localhost/broken", kOrigin).body),
              "<p>start</p>");
}

TEST(ServeAsset, MissingStartPageAnswers500WithTheOriginHeaderOnly) {
    // Covers two ways of lacking a start page: a record that does not decode and a table with no
    // records. The root and a missing path both end at the start page, so both answer 500 with an
    // empty body.
    TestTable broken_start({{"/index.html", bytes_of("\xFF\xFF\xFF\xFF not brotli")},
                            {"/other.html", compress("<p>x</p>")}});
    AssetTable empty(empty_site_table());
    for (const shell::Assets* assets : {static_cast<const shell::Assets*>(&broken_start.table()),
                                        static_cast<const shell::Assets*>(&empty)}) {
        for (std::string_view uri : {"zorvel://app.localhost/", "zorvel://app.localhost/nope"}) {
            shell::AssetResponse response = serve_asset(*assets, uri, kOrigin);
            EXPECT_EQ(response.status, 500) << uri;
            EXPECT_EQ(response.headers,
                      (Headers{{"Access-Control-Allow-Origin", std::string(kOrigin)}}));
            EXPECT_TRUE(response.body.empty());
        }
    }
    // A record that exists is still served.
    EXPECT_EQ(serve_asset(broken_start.table(), "zorvel://app.localhost/other", kOrigin).status,
              200);
}

TEST(ServeAsset, OnlyHtmlRecordsAreReencodedAsUtf8) {
    // Only an HTML response has invalid UTF-8 replaced. In page.html the stray 0xFF and the
    // incomplete sequence before "<" each become one replacement sequence. raw.bin keeps its
    // bytes, and "/page" reaches page.html through the ".html" try.
    TestTable t({{"/index.html", compress("start")},
                 {"/page.html", compress("<p>a\xFF"
                                         "b\xE2\x82</p>")},
                 {"/raw.bin", compress("a\xFF"
                                       "b\xE2\x82")}});
    shell::AssetResponse page = serve_asset(t.table(), "zorvel://app.localhost/page", kOrigin);
    EXPECT_EQ(text_of(page.body),
              "<p>a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD</p>");
    EXPECT_EQ(page.headers, ok_headers("text/html"));
    shell::AssetResponse raw = serve_asset(t.table(), "zorvel://app.localhost/raw.bin", kOrigin);
    EXPECT_EQ(text_of(raw.body),
              "a\xFF"
              "b\xE2\x82");
    EXPECT_EQ(raw.headers, ok_headers("application/octet-stream"));
}

TEST(ServeAsset, InvalidEscapesStayAndInvalidUtf8BecomesReplacement) {
    // Keys containing a literal "%" are reachable because invalid escapes survive decoding. A
    // decoded byte that does not form valid UTF-8 is replaced before the lookup, so "/%FF.txt" and
    // "/%C3.txt" both reach the record stored under the replacement sequence.
    TestTable t({{"/index.html", compress("start")},
                 {"/a%zz.txt", compress("kept escape")},
                 {"/50%", compress("trailing percent")},
                 {"/\xEF\xBF\xBD.txt", compress("replaced")},
                 {"/\xC3\xA4.txt", compress("umlaut")}});
    struct Case {
        std::string_view path;
        std::string_view body;
    };
    const Case cases[] = {
        {"/a%zz.txt", "kept escape"}, {"/50%", "trailing percent"}, {"/%FF.txt", "replaced"},
        {"/%C3.txt", "replaced"},     {"/%C3%A4.txt", "umlaut"},    {"/\xC3\xA4.txt", "umlaut"},
        {"/%c3%a4.txt", "umlaut"},
    };
    for (const Case& c : cases) {
        std::string uri = "zorvel://app.localhost" + std::string(c.path);
        EXPECT_EQ(text_of(serve_asset(t.table(), uri, kOrigin).body), c.body) << c.path;
    }
}

// The type follows the requested path, not the key that found the record.
TEST(ServeAsset, ContentTypeFollowsTheRequestedPath) {
    // The start page has no signature, so when a missing path falls back to it, the requested
    // path's extension sets the type. A trailing slash is dropped first, so "missing.js/" is still
    // JavaScript. "/data" has no extension, so its JSON body is still served as text/html.
    TestTable t({{"/index.html", compress("start without a signature")},
                 {"/data.html", compress("{\"a\":1}")}});
    struct Case {
        std::string_view uri;
        std::string_view type;
    };
    const Case cases[] = {
        {"zorvel://app.localhost/missing.js", "text/javascript"},
        {"zorvel://app.localhost/missing.js/", "text/javascript"},
        {"zorvel://app.localhost/missing.json", "application/json"},
        {"zorvel://app.localhost/favicon.ico", "image/vnd.microsoft.icon"},
        {"zorvel://app.localhost/", "text/html"},
        {"zorvel://app.localhost/data", "text/html"},
        {"zorvel://app.localhost/data.html", "text/html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serve_asset(t.table(), c.uri, kOrigin).headers, ok_headers(c.type)) << c.uri;
    }
}

// "/data/" becomes "data" before ".html" is appended, so it finds "/data.html".
TEST(ServeAsset, TrailingSlashIsDroppedBeforeTheFallbacks) {
    // Two trailing slashes do not reduce to "data", so no try lands on "/data.html" and the start
    // page answers instead.
    TestTable t({{"/index.html", compress("start")}, {"/data.html", compress("data page")}});
    EXPECT_EQ(text_of(serve_asset(t.table(), "zorvel://app.localhost/data/", kOrigin).body),
              "data page");
    EXPECT_EQ(text_of(serve_asset(t.table(), "zorvel://app.localhost/data//", kOrigin).body),
              "start");
}

TEST(ServeAsset, OriginHeaderIsTheGivenOrigin) {
    // Any origin string works, here an http one with a port. It sets both where the path begins
    // and the header value.
    AssetTable table(fixture_site_table());
    const std::string origin = "http://zorvel.localhost:4711";
    shell::AssetResponse response = serve_asset(table, origin + "/assets/dot.png", origin);
    EXPECT_EQ(response.headers,
              (Headers{{"Access-Control-Allow-Origin", origin}, {"Content-Type", "image/png"}}));
    EXPECT_EQ(text_of(response.body), fixture_file("assets/dot.png"));
}

}  // namespace
}  // namespace zorvel
