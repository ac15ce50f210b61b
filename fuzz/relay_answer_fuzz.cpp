// The portal's answer, byte for byte: a loopback server sends the input as the whole answer to
// the relay's exchange and then to a plain libcurl handle. The relay must read the status that
// libcurl reads, follow only what it may follow, and build its header map by the relay's rules
// from the header lines that libcurl delivered.
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base64_reference.hpp"
#include "exchange.hpp"
#include "loopback_answer.hpp"
#include "property.hpp"

namespace {

struct Plain {
    CURL* easy = nullptr;
    CURLcode code = CURLE_OK;
    long status = 0;
    std::vector<std::string> lines;  // header lines as delivered, line ends removed
    bool headers_ended = false;      // the block of the final, not interim, answer was ended
    std::string body;
};

// A line that begins with CR or LF ends a header block, whatever follows on it.
std::size_t keep_line(char* data, std::size_t size, std::size_t n, void* plain) {
    std::string line(data, size * n);
    if (!line.empty() && (line.front() == '\r' || line.front() == '\n')) {
        line.clear();
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    auto& kept = *static_cast<Plain*>(plain);
    if (line.empty() && !kept.headers_ended) {
        long status = 0;
        curl_easy_getinfo(kept.easy, CURLINFO_RESPONSE_CODE, &status);
        kept.headers_ended = status < 100 || status > 199 || status == 101;
    }
    kept.lines.push_back(std::move(line));
    return size * n;
}

std::size_t keep_body(char* data, std::size_t size, std::size_t n, void* plain) {
    static_cast<Plain*>(plain)->body.append(data, size * n);
    return size * n;
}

// One GET with libcurl's defaults, as far as the relay keeps them: HTTP/1.1, no redirects
// followed, no content decoding, no proxy.
Plain plain_libcurl(const std::string& url) {
    Plain plain;
    CURL* easy = curl_easy_init();
    plain.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &keep_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &plain);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &plain);
    plain.code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &plain.status);
    curl_easy_cleanup(easy);
    plain.easy = nullptr;
    return plain;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower(c); });
    return out;
}

bool contains_ci(std::string_view text, std::string_view word) {
    return lower(text).find(word) != std::string::npos;
}

bool is_token(std::string_view text) {
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kMarks.find(c) != std::string_view::npos;
    });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7E);
    });
}

// The relay's header map of an answer with one header block and no folded lines, from the
// lines libcurl delivered: lower-case token names, the first value of each, trimmed, and left
// out when that value is not printable; the gzip headers dropped once the body was decoded.
// Nothing when the block is not that simple.
struct Expected {
    zorvel::HeaderMap headers;
    bool gzip = false;
};

std::optional<Expected> expected_headers(const std::vector<std::string>& lines) {
    if (lines.size() < 2 || !lines.back().empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line.front() == ' ' || line.front() == '\t' ||
            line.starts_with("HTTP/")) {
            return std::nullopt;
        }
    }
    Expected expected;
    bool& gzip = expected.gzip;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        auto colon = line.find(':');
        if (colon != std::string_view::npos && lower(line.substr(0, colon)) == "content-encoding") {
            std::string value = lower(trim(line.substr(colon + 1)));
            gzip = value == "gzip" || value == "x-gzip";
            break;
        }
    }
    zorvel::HeaderMap& map = expected.headers;
    std::vector<std::string> seen;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string name = lower(line.substr(0, colon));
        if (gzip && (name == "content-encoding" || name == "content-length")) {
            continue;
        }
        if (!is_token(name) || std::find(seen.begin(), seen.end(), name) != seen.end()) {
            continue;
        }
        seen.push_back(name);
        std::string_view value = trim(line.substr(colon + 1));
        if (is_printable(value)) {
            map.emplace(name, std::string(value));
        }
    }
    return expected;
}

// Whether the answer gives its body more than one length ("5, 6", or two lines that differ):
// the relay may refuse such a body rather than guess.
bool has_two_lengths(const std::vector<std::string>& lines) {
    std::optional<std::string> seen;
    for (std::string_view line : lines) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos || lower(line.substr(0, colon)) != "content-length") {
            continue;
        }
        std::string_view values = line.substr(colon + 1);
        for (std::size_t start = 0; start <= values.size();) {
            auto comma = std::min(values.find(',', start), values.size());
            std::string_view value = trim(values.substr(start, comma - start));
            while (value.size() > 1 && value.front() == '0') {
                value.remove_prefix(1);
            }
            if (seen && *seen != value) {
                return true;
            }
            seen = std::string(value);
            start = comma + 1;
        }
    }
    return false;
}

// The relay's answer, read back from its RelayResponse text.
struct Answer {
    unsigned status = 0;
    zorvel::HeaderMap headers;
    std::string body;
};

Answer read_answer(const std::string& text) {
    const auto parsed = nlohmann::json::parse(text);
    Answer answer{parsed["status"].get<unsigned>(), parsed["headers"].get<zorvel::HeaderMap>(), {}};
    answer.body = fuzz_reference::base64_decode(parsed["body"].get<std::string>());
    return answer;
}

bool is_followed_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    fuzzing::loopback_relay_config();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& server = fuzzing::LoopbackAnswer::get();
    const std::string answer(reinterpret_cast<const char*>(data), size);

    server.arm(answer);
    auto relayed = zorvel::fetch_exchange("GET", server.url(), std::nullopt, std::nullopt,
                                          fuzzing::loopback_relay_config());
    const std::size_t hops = server.requests().size();

    server.arm(answer);
    const Plain plain = plain_libcurl(server.url());

    // The same answer comes back after every redirect, so a followed one is followed until the
    // limit: four redirects and the fifth answer fails.
    if (hops > 1) {
        PROPERTY(hops == 5 && relayed.is_error(), "followed %zu times, %s", hops,
                 relayed.is_error() ? "then failed" : "then gave a result");
        // Once its headers are in, a redirect is followed; what libcurl makes of its body and
        // trailers does not matter.
        PROPERTY(is_followed_status(plain.status), "followed an answer that libcurl read as %ld",
                 plain.status);
        return 0;
    }
    if (relayed.is_error()) {
        // libcurl read the answer, so only the relay's own reading can have failed: a redirect
        // location it cannot use, a gzip body it cannot decode, a body of two lengths, headers
        // that never ended (which libcurl lets pass).
        PROPERTY(plain.code != CURLE_OK || is_followed_status(plain.status) ||
                     contains_ci(answer, "gzip") || has_two_lengths(plain.lines) ||
                     !plain.headers_ended,
                 "the relay failed (%s) where libcurl read status %ld",
                 relayed.error().text().c_str(), plain.status);
        return 0;
    }
    const Answer exchange = read_answer(relayed.value().json);
    PROPERTY(plain.code == CURLE_OK, "the relay read an answer that libcurl refused (%s)",
             curl_easy_strerror(plain.code));
    PROPERTY(static_cast<long>(exchange.status) == plain.status,
             "the relay read status %u where libcurl read %ld", exchange.status, plain.status);
    if (auto expected = expected_headers(plain.lines)) {
        PROPERTY(exchange.headers == expected->headers, "header map of %zu names, expected %zu",
                 exchange.headers.size(), expected->headers.size());
        if (!expected->gzip) {
            PROPERTY(exchange.body == plain.body, "body of %zu bytes where libcurl read %zu",
                     exchange.body.size(), plain.body.size());
        }
    }
    return 0;
}
