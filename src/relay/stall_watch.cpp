/*
 * Tracks when libcurl's byte counts last changed or touch was called, and reports a stall once
 * that gap passes the limit.
 */
#include "stall_watch.hpp"

namespace zorvel {

bool StallWatch::silent_too_long(curl_off_t down, curl_off_t up) {
    auto now = Clock::now();
    if (down != seen_down_ || up != seen_up_) {
        seen_down_ = down;
        seen_up_ = up;
        last_activity_ = now;
    }
    if (now - last_activity_ > limit_) {
        // Stays set: later progress does not clear it.
        stalled_ = true;
    }
    return stalled_;
}

std::string StallWatch::duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000) + " s";
    }
    return std::to_string(limit.count()) + " ms";
}

}  // namespace zorvel
