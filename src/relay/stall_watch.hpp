// Notices a transfer that has gone silent: libcurl reports its progress, and the relay's own
// work on the answer (waiting for room among others) counts as activity too. One per request;
// the exchange's thread only.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace zorvel {

class StallWatch {
  public:
    explicit StallWatch(std::chrono::milliseconds limit) : limit_(limit) {}

    // Something arrived, or the relay was busy with what did.
    void touch() { last_activity_ = Clock::now(); }
    // libcurl's byte counts so far. True once nothing has moved for longer than the limit.
    bool silent_too_long(curl_off_t down, curl_off_t up);
    bool stalled() const { return stalled_; }

    // "N s" or "N ms", for error texts.
    static std::string duration_text(std::chrono::milliseconds limit);

  private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds limit_;
    Clock::time_point last_activity_ = Clock::now();
    curl_off_t seen_down_ = 0;
    curl_off_t seen_up_ = 0;
    bool stalled_ = false;
};

}  // namespace zorvel
