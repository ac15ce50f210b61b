// One request of an exchange and its answer, as libcurl's callbacks hand it over: the status as
// libcurl reads it, the header block (interim answers skipped), the decision to follow, and the
// final answer's body decoded and capped into the RelayResponse text. The exchange's thread
// only; one Hop per request.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gzip_decoder.hpp"
#include "relay_text_sink.hpp"
#include "shell/result.hpp"
#include "stall_watch.hpp"

namespace zorvel {

struct RawHeader {
    std::string name;
    std::string value;
};

// The first header of `name` (any letter case), or null.
const RawHeader* first_header(const std::vector<RawHeader>& headers, std::string_view name);

// Lower-case name → first value, trimmed; left out when that value is not printable text.
// Names that are no HTTP token cannot be told apart safely and are left out as well. With
// `decoded`, the body's content-encoding and content-length no longer hold and go.
HeaderMap header_map(const std::vector<RawHeader>& headers, bool decoded);

class Hop {
  public:
    // `followed`: the redirects followed before this request.
    Hop(CURL* easy, const std::string& method, int followed, std::chrono::milliseconds stall_limit,
        RelayTextSink& sink);
    Hop(const Hop&) = delete;
    Hop& operator=(const Hop&) = delete;

    // Points the callbacks of `easy` at this Hop.
    void attach();

    int status() const { return status_; }
    const std::vector<RawHeader>& headers() const { return headers_; }
    // The final answer's header block was read completely.
    bool headers_done() const { return headers_done_; }
    // This answer is a redirect to follow; its body was thrown away.
    bool following() const { return following_; }
    // This answer would have been one redirect too many.
    bool too_many_redirects() const { return too_many_redirects_; }
    // The transfer was ended on purpose once what mattered was in: a redirect to follow, or the
    // body cap reached. libcurl then reports a write error that is none.
    bool stopped() const { return stopped_; }
    bool stalled() const { return watch_.stalled(); }
    // A fault in the answer that libcurl let pass (two body lengths, broken gzip).
    const std::optional<shell::Error>& read_error() const { return read_error_; }
    // Bytes of the answer read, header lines and body.
    std::size_t answer_bytes() const { return answer_bytes_; }

    // After the transfer: an error when a gzip body ended inside a member.
    shell::Result<void> finish_body() const;

  private:
    void headers_complete();
    bool body_announced_empty() const;
    std::optional<std::size_t> announced_length() const;

    std::size_t on_header(std::string_view line, std::size_t size);
    std::size_t on_body(std::span<const std::uint8_t> data);
    int on_progress(curl_off_t down, curl_off_t up);

    static std::size_t header_cb(char* data, std::size_t size, std::size_t n, void* hop);
    static std::size_t write_cb(char* data, std::size_t size, std::size_t n, void* hop);
    static int progress_cb(void* hop, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up);

    CURL* easy_;
    const std::string& method_;
    int followed_;
    RelayTextSink& sink_;
    StallWatch watch_;

    int status_ = 0;
    std::vector<RawHeader> headers_;
    bool expect_status_ = true;
    bool headers_done_ = false;
    bool following_ = false;
    bool too_many_redirects_ = false;
    bool stopped_ = false;

    std::optional<GzipDecoder> gzip_;
    std::size_t discarded_ = 0;
    bool capped_ = false;
    std::optional<shell::Error> read_error_;
    std::size_t answer_bytes_ = 0;
};

}  // namespace zorvel
