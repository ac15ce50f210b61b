/*
 * Picks a Content-Type from the body's file signature, falling back to a lookup of the path's
 * extension in a fixed table.
 */
#include "content_type.hpp"

#include <utility>

#include "file_signature.hpp"

namespace zorvel {

namespace {

using namespace std::string_view_literals;

// Extensions are compared exactly and case-sensitively: "CSS" finds nothing and so gives
// "text/html".
constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
    {"css"sv, "text/css"sv},
    {"less"sv, "text/css"sv},
    {"sass"sv, "text/css"sv},
    {"styl"sv, "text/css"sv},
    {"csv"sv, "text/csv"sv},
    {"html"sv, "text/html"sv},
    {"ico"sv, "image/vnd.microsoft.icon"sv},
    {"js"sv, "text/javascript"sv},
    {"mjs"sv, "text/javascript"sv},
    {"json"sv, "application/json"sv},
    {"jsonld"sv, "application/ld+json"sv},
    {"mp4"sv, "video/mp4"sv},
    {"bin"sv, "application/octet-stream"sv},
    {"rtf"sv, "application/rtf"sv},
    {"svg"sv, "image/svg+xml"sv},
    {"txt"sv, "text/plain"sv},
};

std::string_view by_extension(std::string_view path) {
    std::size_t dot = path.rfind('.');
    // Without a dot the whole path is compared, so "readme" gives "text/html".
    std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [known, type] : kExtensions) {
        if (extension == known) {
            return type;
        }
    }
    return "text/html";
}

}  // namespace

std::string_view content_type(std::string_view path, std::span<const std::uint8_t> body) {
    // SVG is XML text; its signature would say "text/xml".
    if (!path.ends_with(".svg")) {
        // The signature wins over the extension: a "style.css" whose body starts with "<div>" is
        // sent as "text/html".
        if (auto sniffed = sniff_signature(body); sniffed && *sniffed != "text/plain") {
            return *sniffed;
        }
    }
    return by_extension(path);
}

}  // namespace zorvel
