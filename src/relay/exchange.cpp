#include "exchange.hpp"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "body_sink.hpp"
#include "embedded_ca_bundle.hpp"
#include "gzip_decoder.hpp"
#include "http_syntax.hpp"
#include "large_buffer.hpp"
#include "relay_testing.hpp"
#include "root_store.hpp"

namespace zorvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStallLimit = std::chrono::minutes(5);
constexpr long kConnectTimeoutMs = 30'000;
// The answer that would be the fifth redirect fails the exchange: four are followed at most.
constexpr int kRedirectLimit = 5;
constexpr long kReadBufferSize = 256 * 1024;

struct Settings {
    std::optional<std::string> ca_pem;
    std::string extra_roots;
    std::vector<std::string> connect_to;
    std::chrono::milliseconds stall_limit = kStallLimit;
};

#ifdef ZORVEL_RELAY_TESTING
std::mutex hooks_mutex;
Settings hooks;

Settings settings() {
    std::lock_guard lock(hooks_mutex);
    return hooks;
}
#else
Settings settings() {
    return {};
}
#endif

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Url = std::unique_ptr<CURLU, UrlFree>;
using List = std::unique_ptr<curl_slist, ListFree>;

// libcurl wants its global set-up once, before any handle, and it is not safe to race it.
CURLcode global_init() {
    static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

// With CURLOPT_NOSIGNAL a write to a closed TLS connection may raise SIGPIPE, which would end
// the process. Blocked on this thread for the exchange, a pending one is swallowed afterwards.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigset_t pipe_only = only_sigpipe();
        pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_);
    }
    ~SigpipeBlock() {
        if (sigismember(&previous_, SIGPIPE)) {
            return;
        }
        sigset_t pipe_only = only_sigpipe();
        timespec no_wait{};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    static sigset_t only_sigpipe() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        return set;
    }
    sigset_t previous_;
};

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

bool has_header(const HeaderLines& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return http::iequals(line.first, name); });
}

// The page's headers as they go out, then the client's own defaults where the page has none.
shell::Result<HeaderLines> request_headers(const std::optional<PageHeaders>& page) {
    HeaderLines lines;
    if (page) {
        for (const auto& [name, value] : *page) {
            std::string lower = http::ascii_lower(name);
            // The client frames the request itself: Host from the address, the body with its
            // own Content-Length.
            if (lower == "host" || lower == "content-length" || lower == "transfer-encoding") {
                continue;
            }
            if (!http::is_token(name)) {
                return shell::Error::from_text("invalid HTTP header name");
            }
            if (!http::is_printable_value(value)) {
                return shell::Error::from_text("invalid HTTP header value for `" + name + "`");
            }
            // A header replaces earlier ones of the byte-equal name, but "x-" headers add up.
            if (!http::starts_with_ci(name, "x-")) {
                std::erase_if(lines,
                              [&name = name](const auto& line) { return line.first == name; });
            }
            lines.emplace_back(name, value);
        }
    }
    bool page_accept_encoding = has_header(lines, "accept-encoding");
    bool page_range = has_header(lines, "range");
    if (!has_header(lines, "user-agent")) {
        lines.emplace_back("User-Agent",
                           std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version);
    }
    if (!has_header(lines, "accept")) {
        lines.emplace_back("Accept", "*/*");
    }
    if (!page_accept_encoding && !page_range) {
        lines.emplace_back("Accept-Encoding", "gzip");
    }
    return lines;
}

List curl_header_list(const HeaderLines& lines) {
    List list;
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        static_cast<void>(list.release());
        list.reset(grown);
    };
    for (const auto& [name, value] : lines) {
        // "Name;" is libcurl's way to send a header with an empty value.
        append(http::trim(value).empty() ? name + ";" : name + ": " + value);
    }
    // libcurl would add these on its own; the page gets only what it asked for.
    if (!has_header(lines, "content-type")) {
        append("Content-Type:");
    }
    if (!has_header(lines, "expect")) {
        append("Expect:");
    }
    return list;
}

struct RawHeader {
    std::string name;
    std::string value;
};

const RawHeader* first_header(const std::vector<RawHeader>& headers, std::string_view name) {
    auto it = std::find_if(headers.begin(), headers.end(),
                           [&](const RawHeader& h) { return http::iequals(h.name, name); });
    return it == headers.end() ? nullptr : &*it;
}

bool follows(int status, const std::string& method) {
    if (status == 301 || status == 302 || status == 303) {
        return true;
    }
    if (status == 307 || status == 308) {
        return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
    }
    return false;
}

// Lower-case name → first value; left out when that value is not printable text. Names that
// are no HTTP token cannot be told apart safely and are left out as well.
HeaderMap header_map(const std::vector<RawHeader>& headers, bool decoded) {
    HeaderMap map;
    std::vector<std::string> seen;
    for (const RawHeader& header : headers) {
        std::string name = http::ascii_lower(header.name);
        if (decoded && (name == "content-encoding" || name == "content-length")) {
            continue;
        }
        if (!http::is_token(name) || std::find(seen.begin(), seen.end(), name) != seen.end()) {
            continue;
        }
        seen.push_back(name);
        std::string_view value = http::trim(header.value);
        if (http::is_printable_value(value)) {
            map.emplace(std::move(name), std::string(value));
        }
    }
    return map;
}

// One request and its answer, as libcurl's callbacks see them. The final answer goes to `sink`.
struct Hop {
    Hop(CURL* easy, const std::string& method, int followed, std::chrono::milliseconds stall_limit,
        BodySink& sink)
        : easy(easy), method(method), followed(followed), stall_limit(stall_limit), sink(sink) {}

    CURL* easy;
    const std::string& method;
    int followed;
    std::chrono::milliseconds stall_limit;
    BodySink& sink;

    // The status as libcurl read it from the answer's status line, interim answers included.
    int status = 0;
    std::vector<RawHeader> headers;
    bool expect_status = true;
    bool headers_done = false;
    bool following = false;
    bool too_many_redirects = false;
    // The transfer was ended on purpose once what mattered was in: a redirect to follow, or
    // the body cap reached.
    bool stopped = false;

    std::optional<GzipDecoder> gzip;
    std::size_t discarded = 0;
    bool capped = false;
    std::optional<shell::Error> read_error;

    Clock::time_point last_activity = Clock::now();
    curl_off_t seen_down = 0;
    curl_off_t seen_up = 0;
    std::size_t answer_bytes = 0;
    bool stalled = false;

    bool body_announced_empty() const {
        const RawHeader* length = first_header(headers, "content-length");
        return length != nullptr && http::trim(length->value) == "0";
    }

    std::optional<std::size_t> announced_length() const {
        const RawHeader* length = first_header(headers, "content-length");
        if (length == nullptr) {
            return std::nullopt;
        }
        std::string_view digits = http::trim(length->value);
        if (digits.empty() || digits.size() > 12 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::size_t n = 0;
        for (char c : digits) {
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        return n;
    }

    void headers_complete() {
        bool redirect = status >= 300 && status <= 398;
        if (redirect && followed + 1 >= kRedirectLimit) {
            too_many_redirects = true;
            return;
        }
        following =
            redirect && first_header(headers, "location") != nullptr && follows(status, method);
        if (following) {
            // Its body would be thrown away: the next request need not wait for it, nor for a
            // body that is announced and never comes. An empty one keeps the connection.
            stopped = !body_announced_empty();
            return;
        }
        std::vector<std::string_view> lengths;
        for (const RawHeader& header : headers) {
            if (http::iequals(header.name, "content-length")) {
                lengths.push_back(header.value);
            }
        }
        bool has_body = method != "HEAD" && status != 204 && status != 304;
        if (auto conflict = http::length_conflict(lengths); conflict && has_body) {
            read_error = shell::Error::from_text(
                "the answer gives its body two different lengths (Content-Length " +
                conflict->first + " and " + conflict->second + ")");
            return;
        }
        if (const RawHeader* encoding = first_header(headers, "content-encoding")) {
            std::string_view first = http::trim(encoding->value);
            if (http::iequals(first, "gzip") || http::iequals(first, "x-gzip")) {
                auto decoder = GzipDecoder::create();
                if (decoder.is_error()) {
                    read_error = decoder.release_error();
                    return;
                }
                gzip.emplace(decoder.release_value());
            }
        }
        std::optional<std::size_t> length;
        if (!has_body) {
            length = 0;
        } else if (!gzip) {
            length = announced_length();
        }
        if (length) {
            length = std::min(*length, kBodyCap);
        }
        sink.start(static_cast<std::uint16_t>(status), header_map(headers, gzip.has_value()),
                   length);
        // The sink may have waited for room: no silence of the peer.
        last_activity = Clock::now();
    }

    // Returns the byte count to tell libcurl, or 0 to stop the transfer.
    std::size_t on_header(std::string_view line, std::size_t size) {
        last_activity = Clock::now();
        answer_bytes += size;
        if (headers_done) {
            return size;  // trailers
        }
        // libcurl ends the header block at a line that begins with CR or LF, whatever follows
        // on it ("\r&\n"); what comes next is the body.
        if (line.front() == '\r' || line.front() == '\n') {
            line = {};
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (expect_status) {
            // libcurl hands over a status line only once it has read it; its reading holds.
            expect_status = false;
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            status = static_cast<int>(code);
            headers.clear();
            return size;
        }
        if (line.empty()) {
            if (status >= 100 && status <= 199 && status != 101) {
                expect_status = true;  // an interim answer; the real one follows
                return size;
            }
            headers_done = true;
            headers_complete();
            return (too_many_redirects || read_error || stopped) ? 0 : size;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().value.push_back(' ');
            headers.back().value.append(http::trim(line));
            return size;
        }
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            headers.push_back(
                {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
        }
        return size;
    }

    std::size_t on_body(std::span<const std::uint8_t> data) {
        answer_bytes += data.size();
        if (following) {
            last_activity = Clock::now();
            discarded += data.size();
            if (discarded > kBodyCap) {
                capped = true;
                return 0;
            }
            return data.size();
        }
        std::size_t result = data.size();
        if (gzip) {
            auto reached =
                gzip->feed(data, kBodyCap - sink.size(),
                           [this](std::span<const std::uint8_t> piece) { sink.append(piece); });
            if (reached.is_error()) {
                read_error = reached.release_error();
                result = 0;
            } else if (reached.value()) {
                capped = stopped = true;
                result = 0;
            }
        } else {
            std::size_t take = std::min(data.size(), kBodyCap - sink.size());
            sink.append(data.first(take));
            if (take < data.size()) {
                capped = stopped = true;
                result = 0;
            }
        }
        // Set after the sink, which may have waited for room.
        last_activity = Clock::now();
        return result;
    }

    int on_progress(curl_off_t down, curl_off_t up) {
        auto now = Clock::now();
        if (down != seen_down || up != seen_up) {
            seen_down = down;
            seen_up = up;
            last_activity = now;
        }
        if (now - last_activity > stall_limit) {
            stalled = true;
            return 1;
        }
        return 0;
    }

    static std::size_t header_cb(char* data, std::size_t size, std::size_t n, void* hop) {
        return static_cast<Hop*>(hop)->on_header(std::string_view(data, size * n), size * n);
    }
    static std::size_t write_cb(char* data, std::size_t size, std::size_t n, void* hop) {
        return static_cast<Hop*>(hop)->on_body(
            std::span(reinterpret_cast<const std::uint8_t*>(data), size * n));
    }
    static int progress_cb(void* hop, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        return static_cast<Hop*>(hop)->on_progress(down, up);
    }
};

// Moves `url` to the address that `location` refers to from it.
CURLUcode resolve_location(CURLU* url, std::string_view location) {
    // A reference of nothing but a fragment, or of nothing at all, names the address itself;
    // libcurl would take it for a path.
    if (location.empty() || location.front() == '#') {
        std::string fragment(location.empty() ? "" : location.substr(1));
        return curl_url_set(url, CURLUPART_FRAGMENT, fragment.empty() ? nullptr : fragment.c_str(),
                            CURLU_URLENCODE);
    }
    return curl_url_set(url, CURLUPART_URL, std::string(location).c_str(),
                        CURLU_URLENCODE | CURLU_ALLOW_SPACE);
}

std::string url_text(CURLU* url) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) {
        return "(unprintable address)";
    }
    std::unique_ptr<char, CurlTextFree> hold(text);
    return text;
}

shell::Error failure(std::string_view where, std::string_view what) {
    return shell::Error::from_text("relay exchange with " + std::string(where) +
                                   " failed: " + std::string(what));
}

std::string curl_text(CURLcode code, const char* buffer) {
    std::string text = buffer[0] != '\0' ? buffer : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000) + " s";
    }
    return std::to_string(limit.count()) + " ms";
}

// The exchange, its final answer handed to `sink`.
shell::Result<void> exchange(std::string method, std::string url, std::optional<std::string> body,
                             std::optional<PageHeaders> headers, BodySink& sink) {
    if (CURLcode init = global_init(); init != CURLE_OK) {
        return failure(url, std::string("HTTP client set-up: ") + curl_easy_strerror(init));
    }
    const Settings config = settings();

    Url current(curl_url());
    if (!current) {
        throw std::bad_alloc();
    }
    // libcurl reads the address as a C string: one with a NUL would be cut short there.
    CURLUcode bad = url.find('\0') != std::string::npos
                        ? CURLUE_MALFORMED_INPUT
                        : curl_url_set(current.get(), CURLUPART_URL, url.c_str(), 0);
    if (bad != CURLUE_OK) {
        return shell::Error::from_text(std::string("relay exchange failed: invalid address: ") +
                                       curl_url_strerror(bad));
    }
    if (!http::is_token(method)) {
        return failure(url, "invalid HTTP method");
    }
    auto lines = request_headers(headers);
    if (lines.is_error()) {
        return failure(url, lines.error().text());
    }
    HeaderLines hop_headers = lines.release_value();

    char error_buffer[CURL_ERROR_SIZE] = {};
    Easy easy(curl_easy_init());
    if (!easy) {
        return failure(url, "the HTTP client could not be created");
    }
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadBufferSize);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the roots built into the program: none of the machine's certificate folders.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    std::string with_extra_roots;
    std::string_view roots_pem = embedded_ca_bundle_text();
    if (config.ca_pem) {
        roots_pem = *config.ca_pem;
    } else if (!config.extra_roots.empty()) {
        with_extra_roots.append(roots_pem).append("\n").append(config.extra_roots);
        roots_pem = with_extra_roots;
    }
    SharedRoots roots = SharedRoots::for_pem(roots_pem);
    curl_blob roots_blob{const_cast<char*>(roots_pem.data()), roots_pem.size(), CURL_BLOB_NOCOPY};
    if (!roots.install(h)) {
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots_blob);
    }
    List connect_to;
    for (const std::string& entry : config.connect_to) {
        curl_slist* grown = curl_slist_append(connect_to.get(), entry.c_str());
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        static_cast<void>(connect_to.release());
        connect_to.reset(grown);
    }
    if (connect_to) {
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Hop::header_cb);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Hop::write_cb);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Hop::progress_cb);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    SigpipeBlock no_sigpipe;
    std::string hop_method = std::move(method);
    std::optional<std::string> hop_body = std::move(body);
    for (int followed = 0;; ++followed) {
        Hop hop(h, hop_method, followed, config.stall_limit, sink);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(h, CURLOPT_CURLU, current.get());

        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
        if (hop_method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else if (hop_method != "GET" || hop_body) {
            if (hop_body) {
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(hop_body->size()));
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop_body->data());
            }
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop_method.c_str());
        }
        List header_list = curl_header_list(hop_headers);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

        error_buffer[0] = '\0';
        CURLcode code = curl_easy_perform(h);
        const std::string where = url_text(current.get());
        if (hop.too_many_redirects) {
            return failure(where, "too many redirects: " + std::to_string(followed) +
                                      " followed, then answer " + std::to_string(hop.status));
        }
        if (hop.stalled) {
            return failure(where, "no data arrived for " + duration_text(config.stall_limit) +
                                      " (" + std::to_string(hop.answer_bytes) +
                                      " bytes of the answer read)");
        }
        if (hop.read_error) {
            return failure(where, hop.read_error->text());
        }
        if (code == CURLE_OUT_OF_MEMORY && !hop.headers_done) {
            // libcurl's text for a header line over its limit would be "Out of memory".
            return failure(where, "the answer has a header line longer than " +
                                      std::to_string(CURL_MAX_HTTP_HEADER) +
                                      " bytes, the HTTP client's limit");
        }
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && hop.stopped)) {
            return failure(where, curl_text(code, error_buffer));
        }
        if (hop.following) {
            if (CURLUcode bad = resolve_location(
                    current.get(), http::trim(first_header(hop.headers, "location")->value))) {
                return failure(where,
                               std::string("bad redirect location: ") + curl_url_strerror(bad));
            }
            if (hop.status <= 303 && hop_method != "GET" && hop_method != "HEAD") {
                hop_method = "GET";
            }
            hop_body.reset();
            std::erase_if(hop_headers, [](const auto& line) {
                return http::iequals(line.first, "content-length") ||
                       http::iequals(line.first, "cookie") ||
                       http::iequals(line.first, "authorization");
            });
            continue;
        }
        if (!hop.headers_done) {
            return failure(where, "the answer ended before its headers did");
        }
        if (hop.gzip && !hop.capped) {
            if (auto ended = hop.gzip->finish(); ended.is_error()) {
                return failure(where, ended.error().text());
            }
        }
        return {};
    }
}

}  // namespace

shell::Result<Exchange> fetch_exchange(std::string method, std::string url,
                                       std::optional<std::string> body,
                                       std::optional<PageHeaders> headers) {
    ExchangeSink sink;
    SHELL_TRY(
        exchange(std::move(method), std::move(url), std::move(body), std::move(headers), sink));
    return sink.take();
}

shell::Result<std::string> fetch_relay_response(std::string method, std::string url,
                                                std::optional<std::string> body,
                                                std::optional<PageHeaders> headers,
                                                AnswerBudget::Room& room) {
    RelayTextSink sink(room);
    SHELL_TRY(
        exchange(std::move(method), std::move(url), std::move(body), std::move(headers), sink));
    return sink.finish();
}

#ifdef ZORVEL_RELAY_TESTING
namespace relay_testing {

void set_ca_pem(std::optional<std::string> pem) {
    std::lock_guard lock(hooks_mutex);
    hooks.ca_pem = std::move(pem);
}

void add_roots(std::string pem) {
    std::lock_guard lock(hooks_mutex);
    hooks.extra_roots = std::move(pem);
}

void set_connect_to(std::vector<std::string> entries) {
    std::lock_guard lock(hooks_mutex);
    hooks.connect_to = std::move(entries);
}

void set_stall_limit(std::chrono::milliseconds limit) {
    std::lock_guard lock(hooks_mutex);
    hooks.stall_limit = limit;
}

}  // namespace relay_testing
#endif

}  // namespace zorvel
