// The asset handler over any request address, against the program's own table and a small one
// without a start page: the answer is always one record of the table, found by the serving
// rules (query and fragment cut, one trailing "/" dropped, percent-decoding, the key of the
// path, then ".html", "/index.html" and the start page), with exactly the rule's headers.
#include <brotli/encode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.hpp"
#include "brotli_decode.hpp"
#include "content_type.hpp"
#include "percent_decode.hpp"
#include "property.hpp"
#include "serve_asset.hpp"
#include "utf8_lossy.hpp"
#include "zorvel_asset_table.hpp"

namespace {

constexpr std::string_view kOrigin = "zorvel://app.localhost";

std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

// A table without "/index.html", with an HTML record that is not UTF-8 and one that cannot be
// decoded.
struct SmallTable {
    std::map<std::string, std::vector<std::uint8_t>> stored{
        {"/a.html", compress("<p>a \xC3\x28 \xF0\x9F\x98</p>")},
        {"/broken.html", {0xFF, 0xFF, 0xFF}},
        {"/dir/index.html", compress("<!DOCTYPE html><title>dir</title>")},
        {"/img.png", compress("\x89PNG\r\n\x1A\n....")},
        {"/plain", compress("no extension")},
        {"/%41.js", compress("var escaped = 1;")},
    };
    std::vector<zorvel::AssetRecord> records;
    SmallTable() {
        for (const auto& [path, data] : stored) {
            records.push_back({path, data});
        }
    }
};

// What each key of a table decodes to; nothing for a record that does not decode.
using Decoded = std::map<std::string, std::optional<std::vector<std::uint8_t>>, std::less<>>;

Decoded decode_all(const zorvel::AssetTable& table) {
    Decoded decoded;
    table.for_each([&](std::string_view path, std::span<const std::uint8_t> stored) {
        decoded.emplace(std::string(path), zorvel::brotli_decode(stored));
    });
    return decoded;
}

// Split at "/" and "\", empty and "." segments dropped, joined behind "/".
std::string reference_key(std::string_view path) {
    std::string key;
    std::string segment;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (!segment.empty() && segment != ".") {
                key += "/" + segment;
            }
            segment.clear();
        } else {
            segment.push_back(path[i]);
        }
    }
    return key.empty() ? "/" : key;
}

struct Expected {
    std::uint16_t status = 500;
    std::string path;  // as the content type sees it
    std::string key;
    std::vector<std::uint8_t> body;
};

Expected serve_by_the_rules(const Decoded& table, std::string_view uri) {
    Expected e;
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view raw = uri.starts_with(kOrigin) ? uri.substr(kOrigin.size()) : "";
    if (!raw.empty() && raw.back() == '/') {
        raw.remove_suffix(1);
    }
    std::string path = zorvel::utf8_lossy(zorvel::percent_decode(raw));
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    e.path = path;
    for (const std::string& candidate :
         {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        const std::string key = reference_key(candidate);
        auto found = table.find(key);
        if (found == table.end() || !found->second) {
            continue;
        }
        e.status = 200;
        e.key = key;
        e.body = *found->second;
        if (key.ends_with(".html")) {
            zorvel::make_utf8_lossy(e.body);
        }
        return e;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zorvel::AssetTable program(zorvel::zorvel_asset_table());
    static const SmallTable small_records;
    static const zorvel::AssetTable small(small_records.records);
    static const Decoded program_decoded = decode_all(program);
    static const Decoded small_decoded = decode_all(small);
    if (size == 0) {
        return 0;
    }
    // The first byte picks the table and whether the address starts at the app origin.
    const bool use_small = data[0] & 1;
    const bool at_origin = data[0] & 2;
    const std::string uri = (at_origin ? std::string(kOrigin) : std::string()) +
                            std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const zorvel::AssetTable& table = use_small ? small : program;

    const shell::AssetResponse response = zorvel::serve_asset(table, uri, kOrigin);
    const Expected expected = serve_by_the_rules(use_small ? small_decoded : program_decoded, uri);

    PROPERTY(response.status == expected.status, "status %u, the rules give %u",
             static_cast<unsigned>(response.status), static_cast<unsigned>(expected.status));
    using Headers = std::vector<std::pair<std::string, std::string>>;
    Headers headers{{"Access-Control-Allow-Origin", std::string(kOrigin)}};
    if (expected.status == 200) {
        headers.emplace_back("Content-Type",
                             std::string(zorvel::content_type(expected.path, expected.body)));
    }
    PROPERTY(response.headers == headers, "%zu headers, not exactly the rule's",
             response.headers.size());
    PROPERTY(response.body == expected.body, "a body of %zu bytes, not the record %s",
             response.body.size(), expected.key.c_str());
    return 0;
}
