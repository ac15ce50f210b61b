/*
 * Turns one request's answer, as libcurl's header, write and progress callbacks deliver it, into
 * the relay's answer. attach() points those callbacks at a Hop. on_header collects header lines
 * and takes the status from libcurl. The empty line that ends the final block runs
 * headers_complete, which decides whether to follow a redirect, checks Content-Length agreement,
 * sets up gzip and starts the sink. on_body then either counts a followed redirect's discarded
 * body or fills the sink up to kBodyCap, through the decoder when there is one. A callback that
 * returns less than it was given ends the transfer; stopped_, capped_ and read_error_ record why.
 */
#include "hop.hpp"

#include <algorithm>

#include "http_syntax.hpp"
#include "redirect.hpp"

namespace zorvel {

const RawHeader* first_header(const std::vector<RawHeader>& headers, std::string_view name) {
    auto it = std::find_if(headers.begin(), headers.end(),
                           [&](const RawHeader& h) { return http::iequals(h.name, name); });
    return it == headers.end() ? nullptr : &*it;
}

// Only the first header of each lower-cased name is considered: the name is marked seen before the
// printable check, so a later duplicate never stands in for a first value that was dropped.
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

Hop::Hop(CURL* easy, const std::string& method, int followed, std::chrono::milliseconds stall_limit,
         RelayTextSink& sink)
    : easy_(easy), method_(method), followed_(followed), sink_(sink), watch_(stall_limit) {}

void Hop::attach() {
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Hop::header_cb);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Hop::write_cb);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Hop::progress_cb);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    // libcurl calls the transfer-info callback only with NOPROGRESS off; without this line the
    // stall watch would never be asked.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
}

shell::Result<void> Hop::finish_body() const {
    // A capped body was cut off mid-stream, so an unfinished gzip member is expected then and is
    // not reported.
    if (gzip_ && !capped_) {
        return gzip_->finish();
    }
    return {};
}

bool Hop::body_announced_empty() const {
    const RawHeader* length = first_header(headers_, "content-length");
    // Only the exact text "0" after trimming counts; "00" or "0, 0" do not.
    return length != nullptr && http::trim(length->value) == "0";
}

std::optional<std::size_t> Hop::announced_length() const {
    const RawHeader* length = first_header(headers_, "content-length");
    if (length == nullptr) {
        return std::nullopt;
    }
    std::string_view digits = http::trim(length->value);
    // At most 12 digits keeps the accumulated value below 10^12. Example: " 1234 " trims to "1234"
    // and yields 1234; "12a" or an empty value yields nothing.
    if (digits.empty() || digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t n = 0;
    for (char c : digits) {
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

void Hop::headers_complete() {
    bool redirect = is_redirect(status_);
    // With kRedirectLimit 5, a redirect arriving after four followed ones (followed_ 4, 4 + 1 >=
    // 5) ends the exchange.
    if (redirect && followed_ + 1 >= kRedirectLimit) {
        too_many_redirects_ = true;
        return;
    }
    // A redirect without Location, or a 307/308 for a method with a body, is not followed and goes
    // on as the final answer.
    following_ =
        redirect && first_header(headers_, "location") != nullptr && follows(status_, method_);
    if (following_) {
        // Its body would be thrown away: the next request need not wait for it, nor for a body
        // that is announced and never comes. An empty one keeps the connection.
        stopped_ = !body_announced_empty();
        return;
    }
    // Every Content-Length field is gathered, not just the first, so disagreement between repeated
    // fields is caught.
    std::vector<std::string_view> lengths;
    for (const RawHeader& header : headers_) {
        if (http::iequals(header.name, "content-length")) {
            lengths.push_back(header.value);
        }
    }
    // HEAD answers, 204 and 304 carry no body, so conflicting lengths on them are let pass and the
    // sink is told length 0.
    bool has_body = method_ != "HEAD" && status_ != 204 && status_ != 304;
    if (auto conflict = http::length_conflict(lengths); conflict && has_body) {
        read_error_ = shell::Error::from_text(
            "the answer gives its body two different lengths (Content-Length " + conflict->first +
            " and " + conflict->second + ")");
        return;
    }
    if (const RawHeader* encoding = first_header(headers_, "content-encoding")) {
        std::string_view first = http::trim(encoding->value);
        // Only the first Content-Encoding header's whole trimmed value is checked; any other
        // value, such as "gzip, br", is relayed undecoded and header_map keeps its encoding and
        // length headers.
        if (http::iequals(first, "gzip") || http::iequals(first, "x-gzip")) {
            auto decoder = GzipDecoder::create();
            if (decoder.is_error()) {
                read_error_ = decoder.release_error();
                return;
            }
            gzip_.emplace(decoder.release_value());
        }
    }
    // The sink learns 0 without a body, the announced length for an undecoded body, and nothing
    // for a gzip body, whose decoded size is known only at the end. Example: Content-Length 10
    // gives 10, capped at kBodyCap like the body itself.
    std::optional<std::size_t> length;
    if (!has_body) {
        length = 0;
    } else if (!gzip_) {
        length = announced_length();
    }
    if (length) {
        length = std::min(*length, kBodyCap);
    }
    sink_.start(static_cast<std::uint16_t>(status_), header_map(headers_, gzip_.has_value()),
                length);
    // The sink may have waited for room: no silence of the peer.
    watch_.touch();
}

std::size_t Hop::on_header(std::string_view line, std::size_t size) {
    watch_.touch();
    answer_bytes_ += size;
    // Header lines after the final block are counted in answer_bytes_ but not parsed.
    if (headers_done_) {
        return size;  // trailers
    }
    // libcurl ends the header block at a line that begins with CR or LF, whatever follows on it
    // ("\r&\n"); what comes next is the body.
    if (line.front() == '\r' || line.front() == '\n') {
        line = {};
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (expect_status_) {
        // libcurl hands over a status line only once it has read it; its reading holds.
        expect_status_ = false;
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<int>(code);
        // Clearing here drops any headers gathered from an interim 1xx answer before the final
        // one.
        headers_.clear();
        return size;
    }
    if (line.empty()) {
        // 101 is not treated as interim, so its block ends the headers like a final answer.
        if (status_ >= 100 && status_ <= 199 && status_ != 101) {
            expect_status_ = true;  // an interim answer; the real one follows
            return size;
        }
        headers_done_ = true;
        headers_complete();
        // Returning 0 makes libcurl abort the transfer; the flags tell a deliberate stop from a
        // fault.
        return (too_many_redirects_ || read_error_ || stopped_) ? 0 : size;
    }
    // A line starting with space or tab continues the previous header, joined with one space;
    // before any header it falls through to the colon search.
    if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
        headers_.back().value.push_back(' ');
        headers_.back().value.append(http::trim(line));
        return size;
    }
    auto colon = line.find(':');
    // A line without a colon is dropped.
    if (colon != std::string_view::npos) {
        headers_.push_back(
            {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
    }
    return size;
}

std::size_t Hop::on_body(std::span<const std::uint8_t> data) {
    answer_bytes_ += data.size();
    if (following_) {
        watch_.touch();
        discarded_ += data.size();
        // A followed redirect's body is read and discarded only up to kBodyCap; past that,
        // returning 0 aborts the transfer.
        if (discarded_ > kBodyCap) {
            capped_ = true;
            return 0;
        }
        return data.size();
    }
    std::size_t result = data.size();
    if (gzip_) {
        auto reached =
            gzip_->feed(data, kBodyCap - sink_.size(),
                        [this](std::span<const std::uint8_t> piece) { sink_.append(piece); });
        if (reached.is_error()) {
            read_error_ = reached.release_error();
            result = 0;
        } else if (reached.value()) {
            capped_ = stopped_ = true;
            result = 0;
        }
    } else {
        // Example: 50 bytes arrive with 20 bytes of room; 20 are appended and the returned 0 ends
        // the transfer as capped.
        std::size_t take = std::min(data.size(), kBodyCap - sink_.size());
        sink_.append(data.first(take));
        if (take < data.size()) {
            capped_ = stopped_ = true;
            result = 0;
        }
    }
    // After the sink, which may have waited for room.
    watch_.touch();
    return result;
}

int Hop::on_progress(curl_off_t down, curl_off_t up) {
    // A non-zero return makes libcurl abort the transfer.
    return watch_.silent_too_long(down, up) ? 1 : 0;
}

std::size_t Hop::header_cb(char* data, std::size_t size, std::size_t n, void* hop) {
    // size * n is the chunk's byte count; `hop` is the pointer attach() set as HEADERDATA.
    return static_cast<Hop*>(hop)->on_header(std::string_view(data, size * n), size * n);
}

std::size_t Hop::write_cb(char* data, std::size_t size, std::size_t n, void* hop) {
    return static_cast<Hop*>(hop)->on_body(
        std::span(reinterpret_cast<const std::uint8_t*>(data), size * n));
}

int Hop::progress_cb(void* hop, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    return static_cast<Hop*>(hop)->on_progress(down, up);
}

}  // namespace zorvel
