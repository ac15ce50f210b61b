// Content type and file signatures over a requested path and a body. The signature test sees
// only the body; ".svg" paths and a "text/plain" signature leave the choice to the extension
// table, which compares the text after the last "." exactly and otherwise says "text/html".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "content_type.hpp"
#include "file_signature.hpp"
#include "property.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::pair<std::string_view, std::string_view> kTable[] = {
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
    const auto dot = path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [known, type] : kTable) {
        if (extension == known) {
            return type;
        }
    }
    return "text/html";
}

// A media type as the table writes them: type "/" subtype, lower case, no parameters.
bool is_media_type(std::string_view type) {
    const auto slash = type.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size()) {
        return false;
    }
    for (char c : type) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
                        c == '+' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return type.find('/', slash + 1) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string path = input.ConsumeRandomLengthString(64);
    const std::vector<std::uint8_t> body = input.ConsumeRemainingBytes<std::uint8_t>();

    const auto sniffed = zorvel::sniff_signature(body);
    if (sniffed) {
        PROPERTY(is_media_type(*sniffed), "the signature test said \"%.*s\"",
                 static_cast<int>(sniffed->size()), sniffed->data());
    }
    const std::string_view type = zorvel::content_type(path, body);
    const bool by_signature = !path.ends_with(".svg") && sniffed && *sniffed != "text/plain";
    const std::string_view expected = by_signature ? *sniffed : by_extension(path);
    PROPERTY(type == expected, "\"%.*s\" where the rules give \"%.*s\"",
             static_cast<int>(type.size()), type.data(), static_cast<int>(expected.size()),
             expected.data());
    return 0;
}
