/*
 * Turns the page's optional header map into checked header lines with the client's defaults added,
 * and renders lines as a libcurl list. request_headers filters and validates the page's entries,
 * lets a later line of a name replace earlier ones except for "x-" names, then appends User-Agent,
 * Accept and Accept-Encoding where the page gave none. curl_header_list writes each line and
 * suppresses libcurl's own Content-Type and Expect unless the page set them. Both use has_header,
 * which ignores letter case.
 */
#include "request_headers.hpp"

#include <algorithm>

#include "http_syntax.hpp"

namespace zorvel {

bool has_header(const HeaderLines& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return http::iequals(line.first, name); });
}

shell::Result<HeaderLines> request_headers(const std::optional<PageHeaders>& page) {
    HeaderLines lines;
    if (page) {
        for (const auto& [name, value] : *page) {
            std::string lower = http::ascii_lower(name);
            // The names are lowered first, so "HOST" in any letter case is dropped too, and it is
            // dropped before the checks, so a bad value under these names never fails.
            if (lower == "host" || lower == "content-length" || lower == "transfer-encoding") {
                continue;
            }
            if (!http::is_token(name)) {
                return shell::Error::from_text("invalid HTTP header name");
            }
            if (!http::is_printable_value(value)) {
                return shell::Error::from_text("invalid HTTP header value for `" + name + "`");
            }
            // Byte-equal match: "Accept" then "accept" keeps both, while "Accept" twice keeps only
            // the later one, at the later one's place.
            if (!http::starts_with_ci(name, "x-")) {
                std::erase_if(lines,
                              [&name = name](const auto& line) { return line.first == name; });
            }
            lines.emplace_back(name, value);
        }
    }
    bool page_accept_encoding = has_header(lines, "accept-encoding");
    bool page_range = has_header(lines, "range");
    // CURLVERSION_NOW reports the libcurl linked at run time.
    if (!has_header(lines, "user-agent")) {
        lines.emplace_back("User-Agent",
                           std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version);
    }
    if (!has_header(lines, "accept")) {
        lines.emplace_back("Accept", "*/*");
    }
    // A page's own Accept-Encoding goes out as given; a page Range suppresses the gzip default.
    if (!page_accept_encoding && !page_range) {
        lines.emplace_back("Accept-Encoding", "gzip");
    }
    return lines;
}

List curl_header_list(const HeaderLines& lines) {
    List list;
    for (const auto& [name, value] : lines) {
        // "Name;" is libcurl's way to send a header with an empty value.
        append(list, http::trim(value).empty() ? name + ";" : name + ": " + value);
    }
    // A bare "Name:" makes libcurl drop its own header of that name.
    if (!has_header(lines, "content-type")) {
        append(list, "Content-Type:");
    }
    if (!has_header(lines, "expect")) {
        append(list, "Expect:");
    }
    return list;
}

}  // namespace zorvel
