// A page's request as the relay sends it: any method, body and header object. A method that is
// no token, or a header (other than host and content-length) whose name is no token or whose
// value is not printable, is refused before anything is sent. Otherwise the loopback server
// sees the method, the client's own Host, a Content-Length exactly when there is a body, every
// other page header with its value (a Transfer-Encoding may be left out: the client frames the
// body), and the client's defaults only where the page has none. A HEAD request carries no body.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange.hpp"
#include "loopback_answer.hpp"
#include "property.hpp"

namespace {

constexpr const char* kMethods[] = {"GET", "POST", "PUT", "HEAD", "DELETE", "PATCH", "OPTIONS"};
constexpr const char* kNames[] = {
    "User-Agent",     "user-agent",   "Accept",  "accept-encoding", "Range", "Host", "HOST",
    "Content-Length", "content-type", "Cookie",  "Authorization",   "X-A",   "x-a",  "X-B",
    "Connection",     "Origin",       "Referer", "If-None-Match",
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower(c); });
    return out;
}
bool is_token(std::string_view text) {
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kMarks.find(c) != std::string_view::npos;
    });
}
bool is_printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7E);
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

struct Seen {
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;  // name as sent, trimmed value
    std::string body;
};

Seen parse_request(std::string_view request) {
    Seen seen;
    const auto head_end = request.find("\r\n\r\n");
    PROPERTY(head_end != std::string_view::npos, "the server kept a request without a head");
    seen.body = std::string(request.substr(head_end + 4));
    std::string_view head = request.substr(0, head_end + 2);
    const auto first_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, first_end);
    seen.method = std::string(request_line.substr(0, request_line.find(' ')));
    for (std::size_t at = first_end + 2; at < head.size();) {
        const auto end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        const auto colon = line.find(':');
        PROPERTY(colon != std::string_view::npos, "a header line without a colon went out");
        seen.headers.emplace_back(std::string(line.substr(0, colon)),
                                  std::string(trim(line.substr(colon + 1))));
    }
    return seen;
}

std::string pick(FuzzedDataProvider& input, const auto& words, std::size_t random_length) {
    if (input.ConsumeIntegralInRange(0, 5) == 0) {
        return input.ConsumeRandomLengthString(random_length);
    }
    return words[input.ConsumeIntegralInRange<std::size_t>(0, std::size(words) - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::loopback_relay_config();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string method = pick(input, kMethods, 12);
    std::optional<std::string> body;
    if (input.ConsumeBool()) {
        body = input.ConsumeRandomLengthString(256);
    }
    zorvel::PageHeaders page;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        std::string name = pick(input, kNames, 16);
        page[name] = input.ConsumeRandomLengthString(48);
    }

    // The client frames the request itself: the page's Host and Content-Length never go out,
    // and its Transfer-Encoding may be left out too.
    auto framing = [](std::string_view name) {
        const std::string l = lower(name);
        return l == "host" || l == "content-length";
    };
    auto may_drop = [](std::string_view name) { return lower(name) == "transfer-encoding"; };
    bool refused = !is_token(method);
    bool may_refuse = false;
    for (const auto& [name, value] : page) {
        if (!framing(name) && (!is_token(name) || !is_printable(value))) {
            (may_drop(name) ? may_refuse : refused) = true;
        }
    }

    auto& server = fuzzing::LoopbackAnswer::get();
    server.arm("HTTP/1.1 204 No Content\r\n\r\n");
    auto sent =
        zorvel::fetch_exchange(method, server.url(), body, page, fuzzing::loopback_relay_config());
    const auto requests = server.requests();
    if (refused || (may_refuse && sent.is_error())) {
        PROPERTY(sent.is_error() && requests.empty(), "an unsafe request %s",
                 requests.empty() ? "was not refused" : "went out");
        return 0;
    }
    PROPERTY(!sent.is_error(), "refused: %s", sent.error().text().c_str());
    PROPERTY(requests.size() == 1, "%zu requests reached the server", requests.size());
    const Seen seen = parse_request(requests.front());
    PROPERTY(seen.method == method, "the method went out as %s", seen.method.c_str());

    auto sent_of = [&](std::string_view name) {
        std::vector<std::string> values;
        for (const auto& [n, v] : seen.headers) {
            if (lower(n) == lower(name)) {
                values.push_back(v);
            }
        }
        return values;
    };
    const auto hosts = sent_of("host");
    PROPERTY(hosts.size() == 1 && hosts[0] == "127.0.0.1:" + std::to_string(server.port()),
             "not the client's own Host");
    const auto lengths = sent_of("content-length");
    // A HEAD request goes out as one: an answer to it has no body, so the request sends none.
    if (body && method != "HEAD") {
        PROPERTY(
            lengths.size() == 1 && lengths[0] == std::to_string(body->size()) && seen.body == *body,
            "a body of %zu bytes went out as %zu (%zu Content-Length)", body->size(),
            seen.body.size(), lengths.size());
    } else {
        PROPERTY(lengths.empty() && seen.body.empty(), "a request without body sent one");
    }

    // Every header on the wire is the page's, or the client's Host, Content-Length or one of
    // its defaults where the page gave none.
    auto page_has = [&](std::string_view name) {
        return std::any_of(page.begin(), page.end(),
                           [&](const auto& h) { return lower(h.first) == name; });
    };
    std::size_t from_page = 0;
    std::size_t dropped = 0;
    for (const auto& [name, value] : seen.headers) {
        const std::string l = lower(name);
        auto it = page.find(name);
        if (it != page.end() && !framing(name)) {
            PROPERTY(value == trim(it->second), "%s went out with another value", name.c_str());
            ++from_page;
            continue;
        }
        const bool client_own =
            l == "host" || l == "content-length" ||
            (l == "user-agent" && !page_has("user-agent") && value.starts_with("libcurl/")) ||
            (l == "accept" && !page_has("accept") && value == "*/*") ||
            (l == "accept-encoding" && !page_has("accept-encoding") && !page_has("range") &&
             value == "gzip");
        PROPERTY(client_own, "%s: %s went out, neither the page's nor the client's", name.c_str(),
                 value.c_str());
    }
    std::size_t expected_from_page = 0;
    for (const auto& [name, value] : page) {
        expected_from_page += !framing(name);
        dropped += may_drop(name);
    }
    PROPERTY(from_page <= expected_from_page && from_page + dropped >= expected_from_page,
             "%zu of the page's %zu headers went out", from_page, expected_from_page);
    for (const char* own : {"user-agent", "accept"}) {
        PROPERTY(page_has(own) || sent_of(own).size() == 1, "no default %s", own);
    }
    return 0;
}
